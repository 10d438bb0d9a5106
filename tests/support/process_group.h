// Running a built program as the head of a process group of its own, so that
// a test can kill the whole tree (the program, its interpreter, the tools) at
// once, and limit what the tree may write.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rotela::test {

struct GroupOptions {
  std::string working_dir = ".";
  /// Entries set on top of the test's environment, less COMSPEC and DOSDRIVE.
  std::map<std::string, std::string> env;
  /// RLIMIT_FSIZE for the whole tree, with SIGXFSZ ignored, so that a write
  /// past it fails as on a full disk.
  std::optional<std::uint64_t> file_size_limit_bytes;
  /// Runs the tree as this user and group (the test must be root).
  std::optional<uid_t> user;
};

class ProcessGroup {
 public:
  /// Starts `argv` (argv[0] a host path), its standard output going to `output_path`.
  ProcessGroup(const std::vector<std::string>& argv, const GroupOptions& options,
               const std::string& output_path);
  /// Kills and reaps what is left of the group.
  ~ProcessGroup();
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;

  /// Sends SIGKILL to every process of the group.
  void kill();
  /// Sends `signal_number` to the head alone, or with `whole_group` to every
  /// process of the group, as a terminal does.
  void signal(int signal_number, bool whole_group);
  /// Waits until every process of the group has ended; the head's exit status,
  /// or -1 when it did not exit normally.
  int wait();

 private:
  pid_t head_ = -1;
  bool reaped_ = false;  // the head has been waited for
  bool ended_ = false;   // and every other process of the group
  int status_ = -1;
};

/// Runs `argv` in a group of its own and waits for the whole group; the exit
/// status and what it wrote to standard output.
struct GroupResult {
  int exit_status = -1;
  std::string output;
};
GroupResult runGroup(const std::vector<std::string>& argv, const GroupOptions& options);

}  // namespace rotela::test
