// Locks on host files: flock, which runs of this program take, and the fcntl
// locks that other programs (QEMU) hold.
#pragma once

#include <optional>

namespace rotela::posix {

/// flock without waiting: exclusive or shared. False with errno (EWOULDBLOCK
/// while another holds it).
[[nodiscard]] bool tryLock(int fd, bool exclusive);

/// flock(LOCK_EX), waiting for it; false with errno.
[[nodiscard]] bool lockExclusive(int fd);

/// The holder of an fcntl lock on the file open as `fd` that conflicts with a
/// write lock of ours (an open-file-description lock where the host has them,
/// else a POSIX one): its process id, or -1 when the lock names none (an OFD
/// lock). Nothing when no other holds one, or the host cannot tell.
[[nodiscard]] std::optional<long> otherLockHolder(int fd);

}  // namespace rotela::posix
