// A terminal for tests: a tmux server of its own, with one window of a given
// size that runs a script, read back with capture-pane.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace rotela::test {

/// One character cell of the screen with its colours: the terminal's colour
/// code (30 to 37 and 90 to 97 for the text, 40 to 47 and 100 to 107 behind
/// it), or 0 for the terminal's own colour.
struct Cell {
  std::string glyph;  ///< UTF-8
  int foreground = 0;
  int background = 0;
  /// The same colours as 0xRRGGBB however they were given (codes of 16
  /// colours as the VGA palette, of 256 as xterm's), or -1 for the terminal's own.
  int foreground_rgb = -1;
  int background_rgb = -1;
  bool reverse = false;  ///< shown in reverse video: the colours swapped
};

class TmuxWindow {
 public:
  /// Starts the server and runs `bash script` in a window of `columns` x `rows`.
  TmuxWindow(int columns, int rows, const std::string& script);
  /// Kills the server, and with it whatever still runs in the window.
  ~TmuxWindow();
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  /// The rows of the screen as text, trailing blanks left off.
  [[nodiscard]] std::vector<std::string> rows() const;
  /// The rows of the screen as cells with their colours, trailing blanks left
  /// off unless `keep_trailing_blanks` (blanks in a colour are trailing too).
  [[nodiscard]] std::vector<std::vector<Cell>> cells(bool keep_trailing_blanks = false) const;
  /// Types `keys` (tmux key names) into the window.
  void sendKeys(const std::string& keys) const;
  /// A format of the window's pane, such as "#{pane_tty}" or "#{window_bell_flag}".
  [[nodiscard]] std::string format(const std::string& format) const;
  /// Whether the terminal in the window has line editing off now (as during
  /// an alert's pause).
  [[nodiscard]] bool lineEditingOff() const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;  // its standard output

  std::string socket_;
  std::string socket_path_;
};

/// Polls `done` until it holds or `limit` has passed; true when it held.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

/// The rows of a screen read back with its colour codes, as cells.
[[nodiscard]] std::vector<std::vector<Cell>> parseColouredRows(const std::string& capture);

}  // namespace rotela::test
