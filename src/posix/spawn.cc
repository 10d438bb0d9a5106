#include "posix/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "posix/ending_signals.h"
#include "posix/io.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"

extern char** environ;

namespace rotela::posix {
namespace {

void seeChildrenEnd() {
  struct sigaction current {};
  if (sigaction(SIGCHLD, nullptr, &current) != 0) raiseSystemError("sigaction");
  if (current.sa_handler != SIG_IGN) return;
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  if (sigaction(SIGCHLD, &standard, nullptr) != 0) raiseSystemError("sigaction");
}

class FileActions {
 public:
  FileActions() {
    if (const int error = posix_spawn_file_actions_init(&actions_); error != 0) {
      raiseSystemError("posix_spawn_file_actions_init", error);
    }
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void duplicate(int fd, int new_fd) {
    if (fd == new_fd) return;
    if (const int error = systemCalls().adddup2(&actions_, fd, new_fd); error != 0) {
      raiseSystemError("posix_spawn_file_actions_adddup2", error);
    }
  }
  [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

}  // namespace

ChildEnd spawnAndWait(const std::string& path, const std::vector<std::string>& arguments,
                      ChildIo io) {
  seeChildrenEnd();
  std::vector<std::string> owned = arguments;
  std::vector<char*> argv;
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  FileActions actions;
  actions.duplicate(io.input_fd, STDIN_FILENO);
  actions.duplicate(io.output_fd, STDOUT_FILENO);
  actions.duplicate(io.error_fd, STDERR_FILENO);
  // A signal that ends the program between the start and setWaitedChild would
  // miss the child, which could then write after the clean-up: held off until
  // the child is known. The child starts with the mask as it was.
  const EndingSignalsHeld held;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &held.previous());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int error = systemCalls().posix_spawn(&child, path.c_str(), actions.get(), &attributes,
                                              argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) raiseSystemError("posix_spawn", error);
  setWaitedChild(child);
  held.release();
  int status = 0;
  const pid_t ended = retryOnInterrupt([&] { return systemCalls().waitpid(child, &status, 0); });
  setWaitedChild(0);
  if (ended < 0) raiseSystemError("waitpid");
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status), 0};
  return {false, 0, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace rotela::posix
