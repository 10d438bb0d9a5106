/*
 * Closes a descriptor with its failure reported, and opens one relative to a folder with
 * interrupted calls retried.
 */
#include "posix/file_descriptor.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "posix/io.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

void FileDescriptor::close() {
  if (fd_ < 0) return;
  // Ownership ends before the close, so a raised error cannot lead to a second close of a number
  // that may by then belong to another file.
  const int fd = std::exchange(fd_, -1);
  // Named before the close, after which the descriptor names nothing.
  const std::string path = posix::debugging() ? posix::pathAt(fd, "") : std::string();
  if (posix::systemCalls().close(fd) != 0 && errno != EINTR) {
    throw posix::SystemError("close", errno, path);
  }
}

FileDescriptor openFile(int folder, const char* path, int flags, mode_t mode) {
  const int fd =
      retryOnInterrupt([&] { return systemCalls().openat(folder, path, flags | O_CLOEXEC, mode); });
  if (fd < 0) raiseSystemErrorAt("openat", folder, path);
  return FileDescriptor(fd);
}

}  // namespace rotela::posix
