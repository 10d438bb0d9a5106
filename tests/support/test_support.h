// Helpers for tests that run the built programs on a drive folder made in a
// temporary directory.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rotela::test {

/// The folder that holds the built `rotela`, and the folder of its helpers.
std::string binaryDir();
std::string helperDir();

/// A fresh temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  /// A fresh folder in `parent`; in the host's temporary folder when empty.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  /// The host path of `relative` inside the folder.
  [[nodiscard]] std::string operator/(const std::string& relative) const {
    return path_ + "/" + relative;
  }

 private:
  std::string path_;
};

/// Writes `bytes` to the host file `path`, making its folders.
void writeFile(const std::string& path, const std::string& bytes);
/// The bytes of the host file `path`; std::nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);
bool exists(const std::string& path);

/// Every file below `root` with its bytes, and every folder, keyed by the path
/// below `root`: to see what a run wrote.
std::map<std::string, std::string> snapshot(const std::string& root);

/// The host path of a program on PATH; throws, naming the Debian package that
/// brings it, when it is missing.
std::string hostProgram(const std::string& name, const std::string& package);

struct ProcessResult {
  int exit_status = -1;  ///< -1 when the process did not exit normally
  std::string output;    ///< what it wrote to standard output
  std::string errors;    ///< what it wrote to standard error
  double seconds = 0;    ///< how long it ran
};

struct ProcessOptions {
  std::string working_dir = ".";
  /// Entries set for the child; the rest of the environment is as
  /// childEnvironment() makes it.
  std::map<std::string, std::string> env;
  std::string input;  ///< standard input
  /// Runs the child in a session of its own, without a controlling terminal,
  /// so that no test reaches the terminal that the tests were started from.
  bool new_session = true;
};

/// The environment of a child, so that tests start from a known host: this
/// process's, less COMSPEC and the DOSDRIVE entries, with the instant test
/// clock (ROTELA_TEST_CLOCK=instant: the alert takes no time) and `entries`
/// set; one "KEY=value" string each.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& entries);

/// The entry that gives a child the host's clock, for the tests that time the alert.
inline const std::pair<const std::string, std::string> kHostClock{"ROTELA_TEST_CLOCK", "host"};

/// Runs `argv` (argv[0] a host path) and waits for it.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options);

}  // namespace rotela::test
