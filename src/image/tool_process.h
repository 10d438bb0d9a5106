// Running a host tool (mtools, fsck.fat) and waiting for it.
#pragma once

#include <string>
#include <vector>

namespace rotela::image {

struct ToolResult {
  int exit_status = -1;  ///< -1 when the tool did not exit normally or did not start
  std::string output;    ///< its standard output
  std::string errors;    ///< its standard error
};

/// Runs `argv` (argv[0] looked up on PATH) with this program's environment,
/// to which `env` ("KEY=value") is added for good, standard input from
/// /dev/null, and waits for it.
/// `keep_fd`, when not -1, stays open in the tool under the same number, so
/// that it can open "/proc/self/fd/N".
[[nodiscard]] ToolResult runTool(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {}, int keep_fd = -1);

}  // namespace rotela::image
