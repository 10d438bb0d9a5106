#include "console/terminal_keys.h"

#include <algorithm>

#include "console/terminal_io.h"
#include "posix/terminal.h"

namespace rotela::console {
namespace {

// With keys already waiting, input is there all along: a new key shows only as
// a higher count, looked at this often.
constexpr Duration kLookAgain = std::chrono::milliseconds(10);

}  // namespace

TerminalKeyWatch::TerminalKeyWatch()
    : fd_(posix::FileDescriptor(posix::openControllingTerminal(O_RDWR))) {}

bool TerminalKeyWatch::waitForKey(Clock& clock, Duration deadline) {
  if (fd_.valid()) {
    const RawInput raw(fd_.get());
    if (raw.active()) {
      const int waiting = pendingInput(fd_.get());
      while (clock.now() < deadline) {
        if (pendingInput(fd_.get()) > waiting) return true;
        if (waiting > 0) {
          clock.sleepUntil(std::min(deadline, clock.now() + kLookAgain));
        } else if (!waitForInput(fd_.get(), clock, deadline) || pendingInput(fd_.get()) == 0) {
          break;  // the deadline, or a terminal that has hung up
        }
      }
    }
  }
  clock.sleepUntil(deadline);
  return false;
}

}  // namespace rotela::console
