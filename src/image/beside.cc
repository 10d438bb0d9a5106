#include "image/beside.h"

#include <utility>

#include "posix/ending_signals.h"

namespace rotela::image {

std::thread quietThread(std::function<void()> work) {
  // The new thread takes the mask of the one that starts it.
  const posix::AllSignalsBlocked blocked;
  return std::thread(std::move(work));
}

WorkBeside::WorkBeside(std::function<void()> work) : work_(std::move(work)) {
  try {
    thread_ = quietThread([this] {
      try {
        work_();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread: the work is done when its end is wanted.
  }
}

WorkBeside::~WorkBeside() {
  if (thread_.joinable()) thread_.join();
}

void WorkBeside::wait() {
  if (thread_.joinable()) {
    thread_.join();
  } else if (!done_) {
    try {
      work_();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  done_ = true;
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace rotela::image
