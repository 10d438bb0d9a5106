/*
 * Checks the text's length before running it, and resyncs the console only when the runner returns
 * without raising.
 */
#include "runner/command_runner.h"

#include "dos/dos_error.h"

namespace rotela::runner {

void runCommand(CommandRunner& runner, console::Console& console, std::string_view command_text) {
  if (command_text.size() > kMaxCommandBytes)
    dos::raiseFailure(dos::ErrorCode::illegal_function_call);
  runner.run(command_text);
  console.resync();
}

}  // namespace rotela::runner
