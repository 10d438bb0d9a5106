// Low-level work with a terminal: its size, its input modes, the input that
// waits unread, and the cursor position that the terminal reports.
#pragma once

#include <optional>
#include <string_view>

#include "console/clock.h"

namespace rotela::console {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

/// The terminal's size; std::nullopt when it does not tell.
[[nodiscard]] std::optional<TerminalSize> terminalSize(int fd);

/// False when another process group has the terminal in the foreground, so
/// that changing its modes would stop this program (a job in the background).
[[nodiscard]] bool mayChangeModes(int fd);

/// The bytes that wait unread on terminal `fd`.
[[nodiscard]] int pendingInput(int fd);

/// Waits until input waits on `fd` or `deadline` (on the host's monotonic
/// clock) has passed; false when the terminal can no longer be read.
[[nodiscard]] bool waitForInput(int fd, Clock& clock, Duration deadline);

/// Turns off line editing and echo on terminal `fd` for as long as it lives,
/// without dropping input that waits; the modes come back at once when it
/// ends, and on any way out (terminal_guard).
class RawInput {
 public:
  explicit RawInput(int fd);
  ~RawInput();
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  /// False when the modes could not be changed (nothing to put back then).
  [[nodiscard]] bool active() const { return active_; }

 private:
  bool active_ = false;
};

/// A cursor position as terminals count it: from row 1, column 1.
struct CursorPosition {
  int row = 0;
  int column = 0;
  bool operator==(const CursorPosition&) const = default;
};

/// Where the terminal's report of the cursor (ESC [ row ; column R) stands in
/// `bytes`, read as they came.
struct CursorReport {
  std::optional<CursorPosition> position;  ///< when a whole report is there
  std::size_t start = 0;                   ///< where the report begins: the bytes before are keys
};

/// Finds the first whole cursor report in `bytes`; bytes that do not form one
/// (keys typed, an arrow key's ESC [ A) are passed over.
[[nodiscard]] CursorReport findCursorReport(std::string_view bytes);

enum class CursorAnswer {
  answered,    ///< the position is known
  not_asked,   ///< keys were waiting, or the modes could not be changed
  unanswered,  ///< no answer within the time allowed
};

/// Asks the terminal (output `out_fd`, input `in_fd`) where its cursor is and
/// waits up to `timeout` for the answer. Keys that wait unread are not
/// touched: then it does not ask. Keys typed while the answer travels are put
/// back where the system lets them be (TIOCSTI).
[[nodiscard]] CursorAnswer askCursorPosition(int out_fd, int in_fd, Clock& clock, Duration timeout,
                                             CursorPosition& position);

}  // namespace rotela::console
