// Work on a thread beside the caller's: a tool's output read while it runs,
// a check or a reading that goes on while the caller does something else.
// Signals stay the caller's to handle.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace rotela::image {

/// A thread for `work` on which no signal is handled; raises
/// std::system_error when none can be had.
[[nodiscard]] std::thread quietThread(std::function<void()> work);

/// `work` run on a quietThread beside the caller, or, where no thread can be
/// had, in `wait`.
class WorkBeside {
 public:
  explicit WorkBeside(std::function<void()> work);
  /// Waits for the work, if `wait` did not.
  ~WorkBeside();
  WorkBeside(const WorkBeside&) = delete;
  WorkBeside& operator=(const WorkBeside&) = delete;

  /// Waits for the work to end; raises what it raised, each time.
  void wait();

 private:
  std::function<void()> work_;
  std::exception_ptr failure_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace rotela::image
