/*
 * Wraps terminal calls from the shared table and turns their results into plain answers: a flag,
 * an optional, a count or a descriptor. Each function works on the descriptor it is given or opens
 * a new one, and keeps no state between calls.
 */
#include "posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "posix/files.h"
#include "posix/system_calls.h"

namespace rotela::posix {

bool terminalModes(int fd, termios& modes) { return systemCalls().tcgetattr(fd, &modes) == 0; }

bool setTerminalModes(int fd, const termios& modes) {
  return systemCalls().tcsetattr(fd, TCSANOW, &modes) == 0;
}

bool inForeground(int fd, bool strict) {
  const pid_t foreground = systemCalls().tcgetpgrp(fd);
  // A failed query means the foreground group cannot be told; only a strict caller takes that as a
  // no.
  if (foreground < 0) return !strict;
  return foreground == ::getpgrp();
}

std::optional<WindowSize> windowSize(int fd) {
  winsize size{};
  // Some terminals answer the call with zeros; a width of 0 counts as no answer.
  if (systemCalls().ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return WindowSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

int pendingInput(int fd) {
  int count = 0;
  if (systemCalls().ioctl(fd, FIONREAD, &count) != 0) return 0;
  return count;
}

bool pushInput(int fd, char key) {
#ifdef TIOCSTI
  return systemCalls().ioctl(fd, TIOCSTI, &key) == 0;
#else
  (void)fd;
  (void)key;
  return false;
#endif
}

Readiness waitForInput(int fd, int wait_ms) {
  pollfd watch{fd, POLLIN, 0};
  const int ready = systemCalls().poll(&watch, 1, wait_ms);
  if (ready < 0) return errno == EINTR ? Readiness::timed_out : Readiness::closed;
  if (ready == 0) return Readiness::timed_out;
  // Input is tested before anything else: a hang-up with bytes still waiting reports ready, so
  // they can be read, and one without POLLIN reports closed.
  return (watch.revents & POLLIN) != 0 ? Readiness::ready : Readiness::closed;
}

int openTerminalOf(int fd) {
  const char* name = systemCalls().ttyname(fd);
  if (!name) return -1;
  // O_NOCTTY keeps a process without a controlling terminal from acquiring this one by opening it.
  return openAt(AT_FDCWD, name, O_RDWR | O_NOCTTY);
}

int openControllingTerminal(int flags) { return openAt(AT_FDCWD, "/dev/tty", flags | O_NOCTTY); }

}  // namespace rotela::posix
