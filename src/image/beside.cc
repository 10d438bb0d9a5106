#include "image/beside.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace rotela::image {

std::thread quietThread(std::function<void()> work) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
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
