/*
 * Finds the interpreter's path in an environment array and runs command texts through an
 * interpreter as a child process. Failures of the system calls come out as DOS error codes, so
 * callers handle one kind of error.
 */
#include <cerrno>
#include <cstring>

#include "console/diagnostic.h"
#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "posix/spawn.h"
#include "runner/command_runner.h"

namespace rotela::runner {

std::optional<std::string> comspec(char* const* environment) {
  constexpr std::string_view kKey = "COMSPEC=";
  for (char* const* entry = environment; entry && *entry; ++entry) {
    // The key includes the '=', so "COMSPECX=a" does not match. The result starts after those 8
    // characters; "COMSPEC=" alone gives an empty string, not nullopt.
    if (std::strncmp(*entry, kKey.data(), kKey.size()) == 0) return *entry + kKey.size();
  }
  return std::nullopt;
}

void PosixCommandRunner::run(std::string_view command_text) {
  try {
    posix::ChildProgram interpreter;
    interpreter.path = interpreter_;
    interpreter.arguments = {interpreter_, "/C", dos::cp437ToUtf8(command_text)};
    interpreter.environment = environment_;
    (void)posix::runChild(interpreter);
  } catch (const posix::SystemError& error) {
    // Only a failure to start is explained on standard error; other system errors go straight to
    // the DOS code below.
    if (dynamic_cast<const posix::StartError*>(&error)) {
      // No interpreter found at all has no path to name; the note says where it looked.
      console::diagnose("cannot start the command interpreter" +
                        (interpreter_.empty() ? std::string() : " " + interpreter_) + ": " +
                        std::strerror(error.errorNumber()));
      if (!missing_note_.empty()) console::diagnose(missing_note_);
    }
    dos::raiseFailure(error.errorNumber() == ENOMEM ? dos::ErrorCode::out_of_memory
                                                    : dos::ErrorCode::illegal_function_call,
                      error);
  }
}

}  // namespace rotela::runner
