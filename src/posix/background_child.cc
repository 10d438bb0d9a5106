/*
 * Runs a program beside this one and ties its life to an object. The constructor prepares
 * arguments and environment, forks, and in the child sets up the descriptors before execve. `pid_`
 * names the child until waitFor has collected it, then becomes -1, so a finished child is never
 * waited for or signalled again. The destructor builds on waitFor and kills only what is still
 * running.
 */
#include "posix/background_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "posix/io.h"
#include "posix/spawn.h"
#include "posix/system_calls.h"

extern char** environ;

namespace rotela::posix {
namespace {

// The pointers borrow the strings, so the vector must stay alive and unchanged while they are
// used. execve needs the null at the end.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::vector<std::string> childEnvironment(const BackgroundProgram& program) {
  std::vector<std::string> entries = program.environment;
  // True when an inherited entry must be left out. The key is compared with its '=', so "TERM="
  // does not hide "TERMINAL=". The prefix applies to inherited entries only, not to the program's
  // own.
  const auto set = [&](std::string_view entry) {
    const std::string_view key = entry.substr(0, entry.find('=') + 1);
    if (!program.dropped_prefix.empty() && entry.starts_with(program.dropped_prefix)) return true;
    for (const std::string& own : program.environment) {
      if (std::string_view(own).substr(0, own.find('=') + 1) == key) return true;
    }
    return false;
  };
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!set(*entry)) entries.emplace_back(*entry);
  }
  return entries;
}

}  // namespace

BackgroundChild::BackgroundChild(const BackgroundProgram& program) {
  std::vector<std::string> arguments = program.arguments;
  std::vector<std::string> environment = childEnvironment(program);
  // The child's id is unknown before the fork, so the entry is added last and unfinished; the
  // child completes it through back(), as in "LISTEN_PID=" becoming "LISTEN_PID=4321".
  if (!program.own_pid_key.empty()) environment.push_back(program.own_pid_key + "=");
  const std::vector<char*> argv = pointersTo(arguments);
  // Taken before the fork, because a child whose parent has died would get another id from
  // getppid.
  const pid_t parent = ::getpid();
  const pid_t child = systemCalls().fork();
  if (child < 0) throw StartError("fork", errno, program.path);
  if (child == 0) {
    dieWithParent(parent);
    if (!program.own_pid_key.empty()) environment.back() += std::to_string(::getpid());
    // Built after the id is appended, since appending can move the string's characters.
    const std::vector<char*> envp = pointersTo(environment);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(program.output_fd >= 0 ? program.output_fd : null, STDOUT_FILENO);
    ::dup2(program.error_fd >= 0 ? program.error_fd : null, STDERR_FILENO);
    if (program.passed_fd >= 0) {
      // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
      // cleared instead. A copy under another number starts without it.
      if (program.passed_fd == program.passed_as) {
        ::fcntl(program.passed_as, F_SETFD, 0);
      } else {
        ::dup2(program.passed_fd, program.passed_as);
      }
    }
    ::execve(program.path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  pid_ = child;
}

bool BackgroundChild::waitFor(std::chrono::milliseconds longest) {
  if (pid_ <= 0) return true;
  const auto until = std::chrono::steady_clock::now() + longest;
  for (;;) {
    int status = 0;
    const pid_t done = systemCalls().waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    // An error other than an interruption, such as no such child, also counts as ended.
    if (done == pid_ || (done < 0 && errno != EINTR)) {
      pid_ = -1;
      return true;
    }
    // Tested after asking, so a wait of 0 still asks once.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

BackgroundChild::~BackgroundChild() {
  // Disconnected, a server flushes and ends; one that never took its socket is ended.
  if (waitFor(std::chrono::seconds(5))) return;
  ::kill(static_cast<pid_t>(pid_), SIGKILL);
  // Collects the killed child, so that no zombie stays behind.
  int status = 0;
  (void)retryOnInterrupt(
      [&] { return systemCalls().waitpid(static_cast<pid_t>(pid_), &status, 0); });
}

}  // namespace rotela::posix
