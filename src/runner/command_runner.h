// Running a command line through the command interpreter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace rotela::runner {

/// The longest command text the interpreter takes.
inline constexpr std::size_t kMaxCommandBytes = 124;

/// Starts the command interpreter on one command line and waits for it to end.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  /// Runs `command_text` (code page 437); raises out_of_memory when there is
  /// too little memory to start the interpreter, and illegal_function_call
  /// when it cannot start, or its end cannot be seen, for another reason.
  virtual void run(std::string_view command_text) = 0;
};

/// Runs the interpreter at a host path as a child with the arguments "/C" and
/// the text, with this program's environment, and waits for it; its exit
/// status is not looked at.
class PosixCommandRunner final : public CommandRunner {
 public:
  /// `missing_note` says on standard error why the interpreter may be missing,
  /// when it cannot be started; empty for nothing more to say. Every child
  /// gets `environment` ("KEY=value") over this program's own.
  explicit PosixCommandRunner(std::string interpreter, std::string missing_note = {},
                              std::vector<std::string> environment = {})
      : interpreter_(std::move(interpreter)),
        missing_note_(std::move(missing_note)),
        environment_(std::move(environment)) {}
  void run(std::string_view command_text) override;

 private:
  std::string interpreter_;
  std::string missing_note_;
  std::vector<std::string> environment_;
};

/// Where the program's helpers (interpreter, archive tools) are.
struct HelperFolder {
  /// The host folder; the installed one when none holds them.
  std::string folder;
  /// Empty when found; else which folders were looked in, for standard error.
  std::string missing_note;
};

/// The folder of the helpers, found from the program's own path: its libexec
/// folder, else the program's own folder.
[[nodiscard]] HelperFolder findHelperFolder();

/// The interpreter that COMSPEC names: the value of the first environment
/// entry that begins with exactly "COMSPEC=", unchanged; none without one.
[[nodiscard]] std::optional<std::string> comspec(char* const* environment);

/// Runs one command line: raises illegal_function_call for a text longer than 124 characters,
/// without running anything; afterwards the console takes up where the
/// command left the cursor.
void runCommand(CommandRunner& runner, console::Console& console, std::string_view command_text);

}  // namespace rotela::runner
