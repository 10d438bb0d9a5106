// What the archive tools write to standard output: lines of code page 437 with
// CR LF line ends, shown as their Unicode glyphs when the output is a terminal.
#pragma once

#include <string>
#include <string_view>

namespace rotela::archive {

class ToolOutput {
 public:
  /// Writes to host file descriptor `fd`.
  explicit ToolOutput(int fd);
  /// Writes what is still held.
  ~ToolOutput();
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;

  /// One line of code page 437 text, without its line end.
  void line(std::string_view text);
  /// Writes what is held; failed writes are ignored, as for any redirected output.
  void flush();

 private:
  int fd_;
  bool terminal_ = false;
  std::string held_;
};

}  // namespace rotela::archive
