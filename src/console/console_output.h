// Where console characters end up: the screen, or redirected standard output.
#pragma once

#include <string_view>

namespace rotela::console {

/// The console's colours: 0 to 31 for the text (16 up blinking), 0 to 7 behind it.
inline constexpr int kBlack = 0;
inline constexpr int kLightGrey = 7;
inline constexpr int kBrightWhite = 15;

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  /// Writes the characters of one item at the cursor, at once.
  virtual void write(std::string_view text) = 0;
  /// Ends the line.
  virtual void lineEnd() = 0;
  /// Colours for what is written from now on.
  virtual void setColours(int foreground, int background) = 0;
  /// Characters already written on the current line (0 at its start); past the
  /// last column once a row is full.
  [[nodiscard]] virtual int column() const = 0;
  /// Columns in a line.
  [[nodiscard]] virtual int width() const = 0;
  /// Takes the cursor position again, after a command line has written.
  virtual void resync() {}
};

}  // namespace rotela::console
