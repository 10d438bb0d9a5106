// One run at a time on a drive: an exclusive lock on the drive's folder, held
// for the whole run. Runs on other drives never wait for it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "dos/dos_drives.h"

namespace rotela::dos {

/// The lock that a run holds on its current drive.
class DriveLock {
 public:
  enum class State {
    held,       ///< this run has the drive to itself
    timed_out,  ///< another run kept it for the whole wait
    no_drive,   ///< the drive has no folder to lock: the run finds that out itself
  };

  /// Takes an exclusive flock on the folder of the current drive, waiting up to
  /// `longest_wait` while another run holds it; `on_waiting` is called once
  /// when it has waited a second. The lock goes with the object.
  DriveLock(const DosDrives& drives, std::chrono::milliseconds longest_wait,
            const std::function<void()>& on_waiting);

  [[nodiscard]] State state() const { return state_; }

 private:
  std::shared_ptr<const posix::FileDescriptor> folder_;
  State state_ = State::no_drive;
};

}  // namespace rotela::dos
