#include "posix/stop_signal.h"

#include <signal.h>

#include <atomic>
#include <cerrno>

namespace rotela::posix {
namespace {

using Hook = void (*)();

// Read by the handler: lock-free atomics only.
std::atomic<Hook> before_hook{nullptr};
std::atomic<Hook> after_hook{nullptr};

void onStop(int) {
  const int saved_errno = errno;
  if (const Hook hook = before_hook.load()) hook();
  // Stopped by the signal itself, with the handler out of the way; it is
  // delivered at once, since the handler runs with it blocked.
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  ::signal(SIGTSTP, onStop);
  if (const Hook hook = after_hook.load()) hook();
  errno = saved_errno;
}

}  // namespace

void onStopSignal(Hook before_stop, Hook after_continue) {
  before_hook = before_stop;
  after_hook = after_continue;
  static const bool installed = [] {
    if (::signal(SIGTSTP, onStop) == SIG_IGN) ::signal(SIGTSTP, SIG_IGN);
    return true;
  }();
  (void)installed;
}

}  // namespace rotela::posix
