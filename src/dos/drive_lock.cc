#include "dos/drive_lock.h"

#include <cerrno>
#include <thread>

#include "dos/dos_error.h"
#include "posix/files.h"

namespace rotela::dos {
namespace {

constexpr std::chrono::milliseconds kPoll{5};
// Runs that take turns wait a moment; only a longer wait is worth a note.
constexpr std::chrono::seconds kNoteAfter{1};

}  // namespace

DriveLock::DriveLock(const DosDrives& drives, std::chrono::milliseconds longest_wait,
                     const std::function<void()>& on_waiting) {
  try {
    folder_ = drives.driveRoot(drives.currentDrive());
  } catch (const Failure&) {
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + longest_wait;
  bool noted = false;
  for (;;) {
    if (posix::tryLockExclusive(folder_->get())) {
      state_ = State::held;
      return;
    }
    // A folder whose file system has no locks is used as before, unlocked.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      state_ = State::held;
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      folder_.reset();
      state_ = State::timed_out;
      return;
    }
    if (!noted && now - start >= kNoteAfter && on_waiting) {
      on_waiting();
      noted = true;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace rotela::dos
