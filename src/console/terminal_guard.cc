#include "console/terminal_guard.h"

#include <array>
#include <atomic>

#include "posix/ending_signals.h"
#include "posix/io.h"
#include "posix/stop_signal.h"

namespace rotela::console::terminal_guard {
namespace {

// Read by the signal handlers: only lock-free atomics and data that is written
// before the flag that makes it count.
std::atomic<int> coloured_fd{-1};
std::atomic<int> region_fd{-1};
std::atomic<int> modes_fd{-1};
std::atomic<bool> modes_applied{false};
termios saved_modes{};
termios changed_modes{};
std::atomic<bool> continued{false};

constexpr char kDefaultColours[] = "\x1b[0m";
// Saves the cursor around the reset, which would send it to the top left.
constexpr char kWholeScreen[] = "\0337\033[r\0338";  // ESC 7, ESC [ r, ESC 8

void put(int fd, const char* bytes, std::size_t size) {
  posix::writeFromHandler(fd, std::string_view(bytes, size));
}

// Async-signal-safe: write() and tcsetattr() only, through posix.
void undoAll() {
  if (const int fd = coloured_fd.load(); fd >= 0)
    put(fd, kDefaultColours, sizeof kDefaultColours - 1);
  if (const int fd = region_fd.load(); fd >= 0) put(fd, kWholeScreen, sizeof kWholeScreen - 1);
  if (const int fd = modes_fd.load(); fd >= 0 && modes_applied.exchange(false)) {
    posix::setTerminalModes(fd, saved_modes);
  }
}

// Going on after a stop: the pause of the alert needs its modes again, where
// the program still has the terminal; the screen is taken up by its next output.
void onContinue() {
  if (const int fd = modes_fd.load(); fd >= 0 && posix::inForeground(fd, true)) {
    posix::setTerminalModes(fd, changed_modes);
    modes_applied = true;
  }
  continued = true;
}

void install() {
  static const bool installed = [] {
    posix::onEndingSignal(undoAll);
    posix::onStopSignal(undoAll, onContinue);
    return true;
  }();
  (void)installed;
}

}  // namespace

void setColoured(int fd, bool coloured) {
  install();
  coloured_fd = coloured ? fd : -1;
}

void setScrollRegion(int fd, bool set) {
  install();
  region_fd = set ? fd : -1;
}

void modesChanged(int fd, const termios& saved, const termios& changed) {
  install();
  modes_fd = -1;
  saved_modes = saved;
  changed_modes = changed;
  modes_applied = true;
  modes_fd = fd;
}

void restoreModes() {
  // Put back first, forget after: a signal in between only puts them back twice.
  const int fd = modes_fd.load();
  if (fd >= 0 && modes_applied.load()) posix::setTerminalModes(fd, saved_modes);
  modes_applied = false;
  modes_fd = -1;
}

bool takeContinued() { return continued.exchange(false); }

}  // namespace rotela::console::terminal_guard
