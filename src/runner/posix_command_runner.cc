#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "console/diagnostic.h"
#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "runner/command_runner.h"

extern char** environ;

namespace rotela {

std::optional<std::string> comspec(char* const* environment) {
  constexpr std::string_view kKey = "COMSPEC=";
  for (char* const* entry = environment; entry && *entry; ++entry) {
    if (std::strncmp(*entry, kKey.data(), kKey.size()) == 0) return *entry + kKey.size();
  }
  return std::nullopt;
}

void PosixCommandRunner::run(std::string_view command_text) {
  std::string program = interpreter_;
  std::string switch_c = "/C";
  std::string text = cp437ToUtf8(command_text);
  char* argv[] = {program.data(), switch_c.data(), text.data(), nullptr};
  pid_t child = 0;
  const int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    diagnose("cannot start the command interpreter " + program + ": " + std::strerror(error));
    if (!missing_note_.empty()) diagnose(missing_note_);
    raiseFailure(error == ENOMEM ? ErrorCode::out_of_memory : ErrorCode::illegal_function_call);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace rotela
