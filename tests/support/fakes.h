// Stand-ins for the machine, for tests that run stages in this process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console_output.h"
#include "runner/command_runner.h"
#include "sound/speaker.h"
#include "support/raised_code.h"

namespace rotela::test {

/// Console output kept in a string, as redirected output would write it.
class StringOutput : public console::ConsoleOutput {
 public:
  void write(std::string_view text) override {
    for (char c : text) {
      if (c == '\n' || c == '\r') {
        lineEnd();
      } else {
        bytes += c;
        ++column_;
      }
    }
  }
  void lineEnd() override {
    bytes += "\r\n";
    column_ = 0;
  }
  void setColours(int foreground, int background) override {
    colours.push_back(foreground * 16 + background);
  }
  [[nodiscard]] int column() const override { return column_; }
  [[nodiscard]] int width() const override { return 80; }

  std::string bytes;
  std::vector<int> colours;

 private:
  int column_ = 0;
};

/// Marks each alert (four tones) in the console output, so tests see its place.
class MarkingSpeaker final : public sound::Speaker {
 public:
  explicit MarkingSpeaker(StringOutput& output) : output_(output) {}
  void play(int, console::Duration) override {
    if (tones_++ % 4 == 0) output_.bytes += "<alert>";
  }

 private:
  StringOutput& output_;
  int tones_ = 0;
};

/// Records the command lines and runs `action` for each, if set.
class RecordingRunner final : public runner::CommandRunner {
 public:
  void run(std::string_view command_text) override {
    commands.emplace_back(command_text);
    if (action) action(command_text);
  }
  std::vector<std::string> commands;
  std::function<void(std::string_view)> action;
};

}  // namespace rotela::test
