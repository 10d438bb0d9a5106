/*
 * Runs programs as child processes and looks after the files and folders that tests need around
 * them. runProcess ties the pieces together: childEnvironment makes the child's environment, a
 * TempDir holds its three standard streams as files, writeFile lays down the input and readFile
 * brings the results back. Trouble is told in two ways: a failed write or start throws, while a
 * file that cannot be read gives std::nullopt, which the caller may treat as an ordinary answer.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace rotela::test {

std::string binaryDir() { return ROTELA_TEST_BIN_DIR; }
std::string helperDir() { return ROTELA_TEST_HELPER_DIR; }

TempDir::TempDir() : TempDir(std::string()) {}

TempDir::TempDir(const std::string& parent) {
  const std::string folder =
      parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
  // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and holds
  // the real folder name only after the call.
  std::string pattern = folder + "/rotela-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + folder);
  path_ = pattern;
}

TempDir::~TempDir() {
  // The calls below take an error code so that trouble during the cleanup does not throw out of
  // the destructor.
  std::error_code ignored;
  // Tests make files and folders read-only; give the owner access back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder gets its access back while the iterator stands on it, before the increment that
    // opens it; otherwise the walk could not enter a folder closed to its owner.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  // The walk does not visit the root itself, and removing its entries needs write access to it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // Inserting an empty buffer sets the fail bit of `bytes`, but str() still gives "", so an empty
  // file reads as an empty string and not as std::nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status does not follow a link, so a link whose target is gone still counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    // With root "/tmp/a" the file "/tmp/a/C/X.TXT" gets the key "/C/X.TXT"; a root that ends in a
    // slash gives keys without the leading one.
    entries[path.substr(root.size())] =
        entry.is_directory() ? "<folder>" : readFile(path).value_or("<unreadable>");
  }
  return entries;
}

std::string hostProgram(const std::string& name, const std::string& package) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // After the last entry there is no colon left: the whole rest is dropped and the loop ends.
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  throw std::runtime_error(name + " is not on PATH: install " + package +
                           " (scripts/install-deps.sh)");
}

std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& entries) {
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    const std::string key(text.substr(0, text.find('=')));
    // An inherited entry that `entries` sets again is left out, so the child does not see the same
    // key twice.
    if (key == "COMSPEC" || key.starts_with("DOSDRIVE") || key == "ROTELA_TEST_CLOCK" ||
        entries.count(key))
      continue;
    env_strings.emplace_back(text);
  }
  if (!entries.count("ROTELA_TEST_CLOCK")) env_strings.emplace_back("ROTELA_TEST_CLOCK=instant");
  for (const auto& [key, value] : entries) env_strings.push_back(key + "=" + value);
  return env_strings;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  std::vector<std::string> env_strings = childEnvironment(options.env);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // posix_spawn wants pointers to writable characters, hence the copy. Both string vectors are
  // complete before pointers into them are taken, since growing would move the strings, and they
  // must live until the spawn.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  // Files instead of pipes let the child write as much as it likes while the parent does nothing
  // but wait; a full pipe would block both.
  TempDir io;
  const std::string in_path = io / "stdin";
  const std::string out_path = io / "stdout";
  const std::string err_path = io / "stderr";
  writeFile(in_path, options.input);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // The actions run in the order they were added, before the program is loaded: a relative argv[0]
  // is therefore looked up from working_dir.
  posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.new_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const int error = posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  // posix_spawn returns its error number instead of setting errno.
  if (error != 0)
    throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " + std::strerror(error));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.output = readFile(out_path).value_or("");
  result.errors = readFile(err_path).value_or("");
  return result;
}

}  // namespace rotela::test
