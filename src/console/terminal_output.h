// Console output on a terminal: the screen of the PC drawn with the
// terminal's own means. Code page 437 shows as its glyphs, colours as colour
// codes (light grey on black as the terminal's own colours), control codes as
// the terminal's moves; the last row of a screen of 25 rows or more is kept
// out of the text, as row 25 of the PC's.
#pragma once

#include <string>

#include "console/clock.h"
#include "console/console_output.h"
#include "posix/file_descriptor.h"

namespace rotela::console {

/// How long the terminal may take to tell where its cursor is.
inline constexpr Duration kCursorAnswerTime = std::chrono::milliseconds(100);

class TerminalOutput final : public ConsoleOutput {
 public:
  /// Writes to the terminal on host file descriptor `fd`. Its size is taken
  /// now: 80 columns, or 40 on a terminal narrower than 80. The cursor is
  /// asked for before the first output.
  explicit TerminalOutput(int fd);
  /// Leaves the terminal in its own colours, with its whole screen scrolling.
  ~TerminalOutput() override;
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  void write(std::string_view text) override;
  void lineEnd() override;
  void setColours(int foreground, int background) override;
  [[nodiscard]] int column() const override { return column_; }
  [[nodiscard]] int width() const override { return width_; }
  /// The cursor is asked for again before the next output.
  void resync() override { cursor_known_ = false; }

 private:
  void takeUp();
  void takeCursor();
  void putGlyph(std::string& out, unsigned char code);
  void putControl(std::string& out, unsigned char code);
  [[nodiscard]] bool defaultColours() const;
  void send(std::string_view bytes) const;

  int fd_;
  posix::FileDescriptor input_fd_;  ///< the same terminal, opened for its answers
  int columns_ = 80;         ///< the terminal's own width
  int text_rows_ = 0;        ///< rows above the kept last row; 0 when none is kept
  int width_ = 80;
  int column_ = 0;
  int foreground_ = kLightGrey;
  int background_ = kBlack;
  bool cursor_known_ = false;
  bool answers_ = true;  ///< false once the terminal has let a question go unanswered
  bool region_ = false;  ///< the text rows are the scroll region
  PosixClock clock_;
};

/// The terminal's colour codes for a console colour pair; light grey on black
/// is the terminal's own default.
[[nodiscard]] std::string colourCodes(int foreground, int background);

}  // namespace rotela::console
