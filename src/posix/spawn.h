// Starting a program as a child and waiting for it to end.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace rotela::posix {

/// The descriptors a child gets as its standard input, output and error.
struct ChildIo {
  int input_fd = STDIN_FILENO;
  int output_fd = STDOUT_FILENO;
  int error_fd = STDERR_FILENO;
};

/// How a child ended.
struct ChildEnd {
  bool exited = false;  ///< false when a signal ended it
  int exit_status = 0;  ///< when it exited
  int signal = 0;       ///< when a signal ended it
};

/// Runs the host program `path` with `arguments` (the first is its own name)
/// and this program's environment, and waits for it. An inherited ignore of
/// SIGCHLD, under which the host reaps children unseen, is set back to the
/// default first, so that the child's end can be seen. Raises SystemError
/// naming the call that failed: a child that cannot be started or waited for
/// never reads as one that succeeded.
[[nodiscard]] ChildEnd spawnAndWait(const std::string& path,
                                    const std::vector<std::string>& arguments, ChildIo io = {});

}  // namespace rotela::posix
