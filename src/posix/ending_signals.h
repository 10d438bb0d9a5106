// What happens when a signal ends the program: the child it waits for ends
// first, then the program's own clean-up runs, then the program ends by that
// signal, as it would have without a handler.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace rotela::posix {

/// Runs `hook` when a signal ends the program (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
/// a crash ...), before it ends by that signal; hooks run last added first and
/// may use only async-signal-safe calls. Installs the handlers on first use; a
/// signal that the program was started to ignore stays ignored. Up to 8 hooks.
void onEndingSignal(void (*hook)());

/// The child that the program now waits for (0: none). On SIGHUP, SIGINT or
/// SIGTERM it is sent the same signal and waited for before the hooks run, so
/// that it writes nothing after them; a child in the same process group that
/// got the signal from the terminal gets it twice, which changes nothing.
void setWaitedChild(pid_t child);

/// Holds off SIGHUP, SIGINT and SIGTERM while it lives, or until `release`.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld() { release(); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  /// The mask from before, to give a child.
  [[nodiscard]] const sigset_t& previous() const { return previous_; }
  void release() const;

 private:
  sigset_t previous_{};
  mutable bool held_ = false;
};

/// Blocks every signal in the calling thread while it lives, so that a thread
/// started meanwhile, which takes the mask of the one that starts it, gets none.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked();
  ~AllSignalsBlocked();
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_{};
};

/// Ends the program at once by SIGKILL, as a kill from outside would: no
/// handler and no clean-up run (for the tests of a death between two steps).
[[noreturn]] void killThisProcess();

}  // namespace rotela::posix
