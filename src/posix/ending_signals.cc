/*
 * Lets a dying program end its child and run its hooks before the signal takes its default course.
 * Adding a hook or naming a child installs one shared handler on first use, and that handler reads
 * the hook table and the child's id through atomics. The two mask classes work apart from it: they
 * save the signal mask, block signals and put the mask back later.
 */
#include "posix/ending_signals.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace rotela::posix {
namespace {

using Hook = void (*)();

// Read by the handler: lock-free atomics only.
std::array<std::atomic<Hook>, 8> hooks{};
std::atomic<int> hook_count{0};
std::atomic<pid_t> waited_child{0};

constexpr std::array kEndingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV,
                                       SIGBUS, SIGFPE, SIGILL,  SIGALRM, SIGUSR1, SIGUSR2};

bool isPassedOn(int signal_number) {
  return signal_number == SIGHUP || signal_number == SIGINT || signal_number == SIGTERM;
}

void onSignal(int signal_number) {
  const int saved_errno = errno;
  // The exchange takes the id out, so that a second handler run cannot signal or wait for the same
  // child again. For the other signals, such as SIGQUIT, the child is neither signalled nor waited
  // for.
  if (const pid_t child = waited_child.exchange(0); child > 0 && isPassedOn(signal_number)) {
    ::kill(child, signal_number);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Counting down runs the last added first: with 3 hooks, slots 2, 1, 0.
  for (int i = hook_count.load() - 1; i >= 0; --i) {
    if (const Hook hook = hooks[static_cast<std::size_t>(i)].load()) hook();
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);  // delivered as the handler returns
  errno = saved_errno;
}

void install() {
  static const bool installed = [] {
    for (const int signal_number : kEndingSignals) {
      struct sigaction current {};
      if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        continue;
      }
      struct sigaction action {};
      action.sa_handler = onSignal;
      sigemptyset(&action.sa_mask);
      // The other ending signals wait until this one's clean-up is done.
      for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
      action.sa_flags = SA_RESTART;
      sigaction(signal_number, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

void onEndingSignal(Hook hook) {
  install();
  const int index = hook_count.load();
  if (index >= static_cast<int>(hooks.size())) return;
  // The slot is filled before the count grows, so a signal arriving between the two steps sees no
  // half-added hook.
  hooks[static_cast<std::size_t>(index)] = hook;
  hook_count = index + 1;
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&ending, signal_number);
  held_ = sigprocmask(SIG_BLOCK, &ending, &previous_) == 0;
}

void EndingSignalsHeld::release() const {
  if (held_) sigprocmask(SIG_SETMASK, &previous_, nullptr);
  // A second call, as from the destructor, then leaves the mask alone.
  held_ = false;
}

AllSignalsBlocked::AllSignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous_);
}

AllSignalsBlocked::~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void killThisProcess() {
  ::raise(SIGKILL);
  ::_exit(128 + SIGKILL);  // never reached: SIGKILL cannot be caught
}

void setWaitedChild(pid_t child) {
  install();
  waited_child = child;
}

}  // namespace rotela::posix
