#include "console/terminal_io.h"

#include <cerrno>
#include <climits>
#include <string>

#include "console/terminal_guard.h"
#include "dos/file_system.h"
#include "posix/io.h"
#include "posix/system_calls.h"
#include "posix/terminal.h"

namespace rotela::console {
namespace {

constexpr std::string_view kAskCursor = "\x1b[6n";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number of at least one digit at `at`; std::nullopt when there is none.
std::optional<int> digitsAt(std::string_view bytes, std::size_t& at) {
  int value = 0;
  const std::size_t start = at;
  for (; at < bytes.size() && isDigit(bytes[at]); ++at) {
    if (value < 100000) value = value * 10 + (bytes[at] - '0');
  }
  if (at == start) return std::nullopt;
  return value;
}

// Gives back to the terminal's input the keys that were read while waiting for
// the answer; systems that refuse this (a newer Linux without the legacy
// switch) lose them.
void putBack(int fd, std::string_view keys) {
  for (char key : keys) {
    if (!posix::pushInput(fd, key)) return;
  }
}

}  // namespace

std::optional<TerminalSize> terminalSize(int fd) {
  const std::optional<posix::WindowSize> size = posix::windowSize(fd);
  if (!size) return std::nullopt;
  return TerminalSize{size->columns, size->rows};
}

bool mayChangeModes(int fd) {
  // A terminal that is not this program's controlling one has no foreground
  // for it to wait for.
  return posix::inForeground(fd);
}

int pendingInput(int fd) { return posix::pendingInput(fd); }

bool waitForInput(int fd, Clock& clock, Duration deadline) {
  for (;;) {
    const Duration left = deadline - clock.now();
    if (left <= Duration::zero()) return false;
    // Rounded up, so that the wait never ends early and spins.
    const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // An interrupted wait goes on for what is left of it.
    switch (posix::waitForInput(fd, static_cast<int>(std::min<long long>(wait_ms, INT_MAX)))) {
      case posix::Readiness::ready: return true;
      case posix::Readiness::closed: return false;
      case posix::Readiness::timed_out: continue;
    }
  }
}

RawInput::RawInput(int fd) {
  termios saved{};
  if (!mayChangeModes(fd) || !posix::terminalModes(fd, saved)) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  terminal_guard::modesChanged(fd, saved, raw);
  // TCSANOW: TCSAFLUSH would throw away the keys that wait.
  if (!posix::setTerminalModes(fd, raw)) {
    terminal_guard::restoreModes();
    return;
  }
  active_ = true;
}

RawInput::~RawInput() {
  if (active_) terminal_guard::restoreModes();
}

CursorReport findCursorReport(std::string_view bytes) {
  for (std::size_t start = bytes.find('\x1b'); start != std::string_view::npos;
       start = bytes.find('\x1b', start + 1)) {
    std::size_t at = start + 1;
    if (at == bytes.size()) return {std::nullopt, start};
    if (bytes[at++] != '[') continue;
    const std::optional<int> row = digitsAt(bytes, at);
    if (at == bytes.size()) return {std::nullopt, start};
    if (!row || bytes[at++] != ';') continue;
    const std::optional<int> column = digitsAt(bytes, at);
    if (at == bytes.size()) return {std::nullopt, start};
    if (!column || bytes[at] != 'R') continue;
    return {CursorPosition{*row, *column}, start};
  }
  return {std::nullopt, bytes.size()};
}

CursorAnswer askCursorPosition(int out_fd, int in_fd, Clock& clock, Duration timeout,
                               CursorPosition& position) {
  const RawInput raw(in_fd);
  // Keys that wait would have to be read to get at the answer behind them.
  if (!raw.active() || pendingInput(in_fd) > 0) return CursorAnswer::not_asked;
  if (!posix::writeQuietly(out_fd, kAskCursor)) return CursorAnswer::unanswered;
  const Duration deadline = clock.now() + timeout;
  std::string got;
  // One byte at a time, so that nothing after the answer is taken.
  while (waitForInput(in_fd, clock, deadline)) {
    char byte = 0;
    const ssize_t read =
        posix::retryOnInterrupt([&] { return posix::systemCalls().read(in_fd, &byte, 1); });
    if (read < 0 && errno == EAGAIN) continue;
    if (read <= 0) break;
    got += byte;
    const CursorReport report = findCursorReport(got);
    if (report.position) {
      putBack(in_fd, std::string_view(got).substr(0, report.start));
      position = *report.position;
      return CursorAnswer::answered;
    }
  }
  // The start of an answer cut short by the deadline is no key of the user's.
  putBack(in_fd, std::string_view(got).substr(0, findCursorReport(got).start));
  return CursorAnswer::unanswered;
}

}  // namespace rotela::console
