// Running a command line through the command interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace rotela {

/// The longest command text the interpreter takes.
inline constexpr std::size_t kMaxCommandBytes = 124;

/// Starts the command interpreter on one command line and waits for it to end.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  /// Runs `command_text` (code page 437); raises 7 when there is too little
  /// memory to start the interpreter and 5 when it cannot start for another reason.
  virtual void run(std::string_view command_text) = 0;
};

/// Runs the interpreter at a host path as a child with the arguments "/C" and
/// the text, with this program's environment, and waits for it; its exit
/// status is not looked at.
class PosixCommandRunner final : public CommandRunner {
 public:
  explicit PosixCommandRunner(std::string interpreter) : interpreter_(std::move(interpreter)) {}
  void run(std::string_view command_text) override;

 private:
  std::string interpreter_;
};

/// The interpreter to run: the value of the first environment entry that begins
/// with exactly "COMSPEC=", unchanged; else the project's own `command` from the
/// folder of the program's helpers; empty (which cannot be started) when that
/// folder cannot be found.
[[nodiscard]] std::string interpreterPath(char* const* environment);

/// The host folder that holds the program's helpers (interpreter, archive
/// tools), found from the program's own path; none, with a message on
/// standard error, when that path cannot be found.
[[nodiscard]] std::optional<std::string> helperFolder();

/// Runs one command line: raises 5 for a text longer than 124 characters,
/// without running anything; afterwards the console takes up where the
/// command left the cursor.
void runCommand(CommandRunner& runner, Console& console, std::string_view command_text);

}  // namespace rotela
