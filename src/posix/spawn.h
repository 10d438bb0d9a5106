// Starting a program as a child and waiting for it to end, and finding a
// program on PATH.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "posix/system_error.h"

namespace rotela::posix {

/// The descriptors a child gets as its standard input, output and error.
struct ChildIo {
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
  int error_fd = STDERR_FILENO;
};

/// A program to run as a child.
struct ChildProgram {
  std::string path;                      ///< the program's host path
  std::vector<std::string> arguments;    ///< the first is the program's own name
  std::vector<std::string> environment;  ///< "KEY=value" entries over this program's own
  ChildIo io;
  bool own_process_group = false;  ///< in a process group of its own, away from the terminal's
};

/// How a child ended.
struct ChildEnd {
  bool exited = false;  ///< false when a signal ended it
  int exit_status = 0;  ///< when it exited
  int signal = 0;       ///< when a signal ended it
};

/// The child could not be started: nothing ran.
class StartError : public SystemError {
 public:
  using SystemError::SystemError;
};

/// The child was started, but its end could not be seen.
class WaitError : public SystemError {
 public:
  using SystemError::SystemError;
};

/// Runs `child` and waits for it to end. An inherited ignore of SIGCHLD, under
/// which the host reaps children unseen, is set back to the default first, so
/// that the child's end can be seen. Raises StartError or WaitError (naming
/// the call and the program): a child that cannot be started or waited for
/// never reads as one that succeeded.
[[nodiscard]] ChildEnd runChild(const ChildProgram& child);

/// What an empty entry of PATH stands for.
enum class EmptyPathEntry {
  working_directory,  ///< the shell's rule
  skipped,
};

/// The folders of the PATH value `path_value` in order; "/usr/bin:/bin" when
/// it is unset (nullptr). An empty value is one empty entry.
[[nodiscard]] std::vector<std::string> pathFolders(
    const char* path_value, EmptyPathEntry empty = EmptyPathEntry::working_directory);

/// The host path of the program `name` (a regular file that may be run) in
/// the first of `folders` that has it; "" when none has.
[[nodiscard]] std::string findOnPath(std::string_view name,
                                     const std::vector<std::string>& folders);

}  // namespace rotela::posix
