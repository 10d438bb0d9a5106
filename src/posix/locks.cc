/*
 * Takes flock locks, waiting or not, and asks through fcntl who holds a conflicting record lock,
 * without taking one.
 */
#include "posix/locks.h"

#include <fcntl.h>
#include <sys/file.h>

#include "posix/io.h"
#include "posix/system_calls.h"

namespace rotela::posix {

bool tryLock(int fd, bool exclusive) {
  return systemCalls().flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

bool lockExclusive(int fd) {
  return retryOnInterrupt([&] { return systemCalls().flock(fd, LOCK_EX); }) == 0;
}

std::optional<long> otherLockHolder(int fd) {
#if defined(F_OFD_GETLK)
  constexpr int kGetLock = F_OFD_GETLK;
#else
  constexpr int kGetLock = F_GETLK;
#endif
  // The zeroes count: l_start and l_len of 0 span the whole file, and an F_OFD_GETLK query
  // requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (systemCalls().fcntl_lock(fd, kGetLock, &lock) != 0 || lock.l_type == F_UNLCK) {
    return std::nullopt;
  }
  return lock.l_pid > 0 ? static_cast<long>(lock.l_pid) : -1L;
}

}  // namespace rotela::posix
