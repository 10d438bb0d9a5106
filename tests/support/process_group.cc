/*
 * Starts a program in a process group of its own and follows that group to its end. The
 * constructor forks; the child sets up its folder, limits, streams and user, then becomes the
 * program. Signals go to the group through its negative number, and wait reaps the head first and
 * then the rest. The destructor kills and waits if nobody has waited before.
 */
#include "support/process_group.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/test_support.h"

namespace rotela::test {
namespace {

// The child's side: everything that must hold before the program starts.
[[noreturn]] void startChild(const std::vector<std::string>& argv, const GroupOptions& options,
                             const std::string& output_path, std::vector<std::string> env) {
  setpgid(0, 0);
  if (chdir(options.working_dir.c_str()) != 0) _exit(126);
  // Both the ignored signal and the limit survive execve and pass to later children, so they hold
  // for the whole tree.
  if (options.file_size_limit_bytes) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{*options.file_size_limit_bytes, *options.file_size_limit_bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  // Opened after the chdir, so a relative path counts from the working folder, and before the
  // change of user, who may have no right to create it.
  const int out = ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || in < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(in, STDIN_FILENO) < 0) _exit(126);
  if (options.user) {
    // The user goes last: without root's rights the groups could no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0) {
      _exit(126);
    }
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  // _exit leaves the parent's copied stdio buffers unflushed. 127 means the program did not start,
  // 126 that the setup failed.
  _exit(127);
}

}  // namespace

ProcessGroup::ProcessGroup(const std::vector<std::string>& argv, const GroupOptions& options,
                           const std::string& output_path) {
#if defined(__linux__)
  // Orphans of the group come back to this process, so that waiting for the
  // group sees each of them end.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
  std::vector<std::string> env = childEnvironment(options.env);
  head_ = fork();
  if (head_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (head_ == 0) startChild(argv, options, output_path, std::move(env));
  setpgid(head_, head_);  // as the child does, whichever runs first
}

ProcessGroup::~ProcessGroup() {
  if (ended_) return;
  kill();
  (void)wait();
}

void ProcessGroup::kill() {
  // Once the group has ended its number may be given to other processes, so nothing is sent then.
  if (!ended_) ::kill(-head_, SIGKILL);
}

void ProcessGroup::signal(int signal_number, bool whole_group) {
  if (!ended_) ::kill(whole_group ? -head_ : head_, signal_number);
}

int ProcessGroup::wait() {
  // The head is waited for by its own number, or the group loop below could take its status. A
  // second call returns the stored one.
  if (!reaped_) {
    int status = 0;
    while (waitpid(head_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    reaped_ = true;
  }
#if defined(__linux__)
  for (;;) {
    int status = 0;
    if (waitpid(-head_, &status, 0) >= 0) continue;
    if (errno == EINTR) continue;
    break;  // ECHILD: nothing of the group is left
  }
#else
  while (::kill(-head_, 0) == 0) usleep(1000);
#endif
  ended_ = true;
  return status_;
}

GroupResult runGroup(const std::vector<std::string>& argv, const GroupOptions& options) {
  TempDir io;
  GroupResult result;
  {
    // The inner scope ends the group before its output is read, so no process of it is still
    // writing.
    ProcessGroup group(argv, options, io / "stdout");
    result.exit_status = group.wait();
  }
  result.output = readFile(io / "stdout").value_or("");
  return result;
}

}  // namespace rotela::test
