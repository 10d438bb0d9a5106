// Console output on a terminal: code page 437 as its glyphs, colours as the
// terminal's colour codes, light grey on black as the terminal's own colours.
#pragma once

#include <string>

#include "host/console_output.h"

namespace rotela {

class TerminalOutput final : public ConsoleOutput {
 public:
  /// Writes to the terminal on host file descriptor `fd`.
  explicit TerminalOutput(int fd, int width = 80);
  /// Leaves the terminal in its own colours.
  ~TerminalOutput() override;
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  void write(std::string_view text) override;
  void lineEnd() override;
  void setColours(int foreground, int background) override;
  [[nodiscard]] int column() const override { return column_; }
  [[nodiscard]] int width() const override { return width_; }

 private:
  void putGlyph(std::string& out, unsigned char code);
  void send(const std::string& bytes) const;

  int fd_;
  int width_;
  int column_ = 0;
  int foreground_ = kLightGrey;
  int background_ = kBlack;
};

/// The terminal's colour codes for a console colour pair; light grey on black
/// is the terminal's own default.
[[nodiscard]] std::string colourCodes(int foreground, int background);

}  // namespace rotela
