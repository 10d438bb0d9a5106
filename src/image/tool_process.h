// Running a host tool (mtools, fsck.fat) and waiting for it.
#pragma once

#include <string>
#include <vector>

#include "image/beside.h"

namespace rotela::image {

struct ToolResult {
  int exit_status = -1;  ///< -1 when the tool did not exit normally or did not start
  bool started = false;  ///< false when it was not found or could not be started
  int signal = 0;        ///< the signal that ended it, if one did
  std::string output;    ///< its standard output
  std::string errors;    ///< its standard error; why it did not start, when it did not
};

/// Runs `argv` (argv[0] looked up on PATH) with this program's environment
/// and `env` ("KEY=value") set over it, standard input from /dev/null, and
/// waits for it. Its output comes back through pipes, so that
/// neither a full temporary folder nor a file-size limit can cut it short.
/// `keep_fd`, when not -1, stays open in the tool under the same number, so
/// that it can open "/proc/self/fd/N".
[[nodiscard]] ToolResult runTool(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {}, int keep_fd = -1);

/// A tool run as runTool runs it, beside the caller (see WorkBeside), so
/// that the caller works on while it runs; waited for when destroyed.
class ToolInBackground {
 public:
  /// Starts `argv` (see runTool).
  ToolInBackground(std::vector<std::string> argv, std::vector<std::string> env, int keep_fd);

  /// Waits for the tool to end and gives what runTool would have.
  [[nodiscard]] ToolResult wait();

 private:
  std::vector<std::string> argv_, env_;
  int keep_fd_;
  ToolResult result_;
  WorkBeside run_;  // last: it uses the others
};

/// Why a tool that gave `result` failed, in a few words: its first line on
/// standard error, or how it ended; "no message" when it said nothing.
[[nodiscard]] std::string toolFailure(const ToolResult& result);

}  // namespace rotela::image
