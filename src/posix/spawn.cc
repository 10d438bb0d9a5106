/*
 * Runs a child through posix_spawn and waits for it, and looks programs up on PATH. runChild sees
 * to SIGCHLD, prepares the arguments, environment, descriptor actions and attributes, then starts
 * the child with the ending signals held and collects its status. FileActions and Attributes own
 * the spawn structures for that time, and their failures become StartError through cannotStart.
 * The PATH half stands apart: pathFolders splits the value, findOnPath tries the name in each
 * folder.
 */
#include "posix/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "posix/ending_signals.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/system_calls.h"

extern char** environ;

namespace rotela::posix {
namespace {

[[noreturn]] void cannotStart(const char* call, int error_number, const std::string& path) {
  throw StartError(call, error_number, path);
}

void seeChildrenEnd(const std::string& path) {
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) != 0) cannotStart("sigaction", errno, path);
  // Under SIG_IGN a child's status is discarded and waitpid fails with ECHILD. A handler or the
  // default is left alone; a change to SIG_DFL stays in force after runChild returns.
  if (current.sa_handler != SIG_IGN) return;
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  if (sigaction(SIGCHLD, &standard, nullptr) != 0) cannotStart("sigaction", errno, path);
}

class FileActions {
 public:
  explicit FileActions(const std::string& path) : path_(path) {
    // The posix_spawn functions return their error number rather than set errno, so the returned
    // value is passed on.
    if (const int error = posix_spawn_file_actions_init(&actions_); error != 0) {
      cannotStart("posix_spawn_file_actions_init", error, path_);
    }
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void duplicate(int fd, int new_fd) {
    if (fd == new_fd) return;
    if (const int error = systemCalls().adddup2(&actions_, fd, new_fd); error != 0) {
      cannotStart("posix_spawn_file_actions_adddup2", error, path_);
    }
  }
  [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  // A reference, not a copy: the string must outlive this object, as child.path does in runChild.
  const std::string& path_;
  posix_spawn_file_actions_t actions_{};
};

class Attributes {
 public:
  explicit Attributes(const std::string& path) : path_(path) {
    check("posix_spawnattr_init", posix_spawnattr_init(&attributes_));
  }
  ~Attributes() { posix_spawnattr_destroy(&attributes_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  void set(const sigset_t& mask, bool own_process_group) {
    check("posix_spawnattr_setsigmask", posix_spawnattr_setsigmask(&attributes_, &mask));
    short flags = POSIX_SPAWN_SETSIGMASK;
    if (own_process_group) {
      // Group 0 means a new group whose id is the child's own pid.
      check("posix_spawnattr_setpgroup", posix_spawnattr_setpgroup(&attributes_, 0));
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    // Without its flag, a mask or group set above would have no effect on the child.
    check("posix_spawnattr_setflags", posix_spawnattr_setflags(&attributes_, flags));
  }
  [[nodiscard]] const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  void check(const char* call, int error) const {
    if (error != 0) cannotStart(call, error, path_);
  }

  const std::string& path_;
  posix_spawnattr_t attributes_{};
};

// This program's environment with `entries` set over it, as "KEY=value" strings.
std::vector<std::string> childEnvironment(const std::vector<std::string>& entries) {
  std::vector<std::string> merged = entries;
  const auto overridden = [&](std::string_view entry) {
    // The key keeps its '=', so "PATH=" does not match "PATHX=". For an entry without '=', npos +
    // 1 wraps to 0 and the key is empty.
    const std::string_view key = entry.substr(0, entry.find('=') + 1);
    for (const std::string& own : entries) {
      if (std::string_view(own).substr(0, own.find('=') + 1) == key) return true;
    }
    return false;
  };
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!overridden(*entry)) merged.emplace_back(*entry);
  }
  return merged;
}

// The pointers reach into the strings' own buffers, so `strings` must stay unchanged and alive
// until the spawn call is done. The null at the end is how argv and envp show their length.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildEnd runChild(const ChildProgram& child) {
  seeChildrenEnd(child.path);
  std::vector<std::string> arguments = child.arguments;
  const std::vector<char*> argv = pointersTo(arguments);
  std::vector<std::string> environment;
  std::vector<char*> envp;
  // With no entries envp stays empty, and the spawn call passes environ itself. A merged one is
  // never empty, since pointersTo adds the null.
  if (!child.environment.empty()) {
    environment = childEnvironment(child.environment);
    envp = pointersTo(environment);
  }

  FileActions actions(child.path);
  actions.duplicate(child.io.input_fd, STDIN_FILENO);
  actions.duplicate(child.io.output_fd, STDOUT_FILENO);
  actions.duplicate(child.io.error_fd, STDERR_FILENO);
  // A signal that ends the program between the start and setWaitedChild would
  // miss the child, which could then write after the clean-up: held off until
  // the child is known. The child starts with the mask as it was.
  const EndingSignalsHeld held;
  Attributes attributes(child.path);
  attributes.set(held.previous(), child.own_process_group);
  pid_t pid = 0;
  const int error =
      systemCalls().posix_spawn(&pid, child.path.c_str(), actions.get(), attributes.get(),
                                argv.data(), envp.empty() ? environ : envp.data());
  if (error != 0) cannotStart("posix_spawn", error, child.path);
  setWaitedChild(pid);
  held.release();
  int status = 0;
  const pid_t ended = retryOnInterrupt([&] { return systemCalls().waitpid(pid, &status, 0); });
  setWaitedChild(0);
  if (ended < 0) throw WaitError("waitpid", errno, child.path);
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status), 0};
  return {false, 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

std::vector<std::string> pathFolders(const char* path_value, EmptyPathEntry empty) {
  const std::string_view path = path_value ? path_value : "/usr/bin:/bin";
  std::vector<std::string> folders;
  // The `<=` lets a trailing empty entry count: in "/bin:" (size 5) the second round starts at 5,
  // finds an empty entry, and sets start to 6, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      folders.emplace_back(path.substr(start, end - start));
    } else if (empty == EmptyPathEntry::working_directory) {
      folders.emplace_back(".");
    }
    start = end + 1;
  }
  return folders;
}

std::string findOnPath(std::string_view name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/" + std::string(name);
    if (isRunnable(candidate)) return candidate;
  }
  return "";
}

}  // namespace rotela::posix
