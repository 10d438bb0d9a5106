// Console output to a file, a pipe or a device: code page 437 bytes, CR LF line ends.
#pragma once

#include "console/console_output.h"

namespace rotela::console {

class RedirectedOutput final : public ConsoleOutput {
 public:
  /// Writes to the host file descriptor `fd`; failed writes are ignored.
  explicit RedirectedOutput(int fd, int width = 80) : fd_(fd), width_(width) {}

  void write(std::string_view text) override;
  void lineEnd() override;
  void setColours(int, int) override {}
  [[nodiscard]] int column() const override { return column_; }
  [[nodiscard]] int width() const override { return width_; }

 private:
  void send(std::string_view bytes) const;

  int fd_;
  int width_;
  int column_ = 0;
};

}  // namespace rotela::console
