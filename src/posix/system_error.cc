#include "posix/system_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "posix/io.h"

namespace rotela::posix {

SystemError::SystemError(const char* call, int error_number)
    : call_(call),
      error_number_(error_number),
      what_(std::string(call) + ": " + std::generic_category().message(error_number)) {}

void raiseSystemError(const char* call, int error_number) { throw SystemError(call, error_number); }

void raiseSystemError(const char* call) { raiseSystemError(call, errno); }

bool debugging() {
  static const bool enabled = [] {
    const char* value = std::getenv("ROTELA_DEBUG");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return enabled;
}

void showFailure(const SystemError& error, std::string_view outcome) {
  if (!debugging()) return;
  std::string line = program_invocation_short_name;
  line += ": ";
  line += error.what();
  line += " (errno " + std::to_string(error.errorNumber()) + ")";
  if (!outcome.empty()) line += " -> " + std::string(outcome);
  line += '\n';
  // A trace that cannot be written is not worth a failure of its own.
  writeQuietly(STDERR_FILENO, line);
}

}  // namespace rotela::posix
