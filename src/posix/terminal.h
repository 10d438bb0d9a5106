// Checked calls on terminals: their modes, size, waiting input and foreground.
#pragma once

// The terminal's modes and their flags (termios, ICANON, ...) and the open
// flags (O_RDWR, ...) come with these calls.
#include <fcntl.h>
#include <termios.h>

#include <optional>

namespace rotela::posix {

/// The modes of terminal `fd` (tcgetattr); false with errno.
[[nodiscard]] bool terminalModes(int fd, termios& modes);
/// Sets the modes of terminal `fd` at once, keeping the input that waits
/// (tcsetattr TCSANOW); false with errno. Safe in a signal handler.
bool setTerminalModes(int fd, const termios& modes);
/// Whether this process's group has terminal `fd` in the foreground; true for
/// a terminal that has no foreground for this process (not its controlling one)
/// unless `strict`.
[[nodiscard]] bool inForeground(int fd, bool strict = false);

struct WindowSize {
  int columns = 0;
  int rows = 0;
  int width_px = 0;  ///< 0 where the terminal does not tell
  int height_px = 0;
};
/// The size of terminal `fd` (TIOCGWINSZ); none when it does not tell.
[[nodiscard]] std::optional<WindowSize> windowSize(int fd);
/// The bytes that wait unread on `fd` (FIONREAD); 0 when it does not tell.
[[nodiscard]] int pendingInput(int fd);
/// Puts `key` back into the input of terminal `fd` (TIOCSTI); false where the
/// host refuses it or has no such call.
bool pushInput(int fd, char key);

enum class Readiness { ready, timed_out, closed };
/// Waits at most `wait_ms` for input on `fd` (poll); `closed` when it can no
/// longer be read. An interrupted wait reports `timed_out`, to be waited again.
[[nodiscard]] Readiness waitForInput(int fd, int wait_ms);

/// Opens the terminal that `fd` is, by its name (ttyname), for reading and
/// writing, not as the controlling one; -1 with errno.
[[nodiscard]] int openTerminalOf(int fd);
/// Opens this process's controlling terminal (/dev/tty) with `flags`
/// (O_RDWR or O_WRONLY), close-on-exec; -1 with errno.
[[nodiscard]] int openControllingTerminal(int flags);

}  // namespace rotela::posix
