/*
 * Opens descriptors and closes them through their one owner, with -1 marking an owner that holds
 * none.
 */
#include "posix/fd.h"

#include <fcntl.h>

#include <cerrno>

#include "posix/io.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    // The temporary closes the old descriptor as this block ends.
    Fd old(std::exchange(fd_, std::exchange(other.fd_, -1)));
  }
  return *this;
}

Fd::~Fd() {
  // Nothing can be done with a failure here; the data's owner calls close().
  if (fd_ >= 0) (void)systemCalls().close(fd_);
}

void Fd::close() {
  if (fd_ < 0) return;
  // Cleared before the close, so that when a failure raises, the destructor does not close the
  // number again.
  const int fd = std::exchange(fd_, -1);
  if (systemCalls().close(fd) != 0 && errno != EINTR) raiseSystemError("close");
}

Fd openFile(const char* path, int flags, mode_t mode) {
  const int fd =
      retryOnInterrupt([&] { return systemCalls().open(path, flags | O_CLOEXEC, mode); });
  if (fd < 0) raiseSystemError("open");
  return Fd(fd);
}

}  // namespace rotela::posix
