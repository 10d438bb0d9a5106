// A host file descriptor that this program owns: moved, never copied, and
// closed exactly once.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace rotela::posix {

/// Owns one descriptor (or none, -1) and closes it when dropped.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  /// Gives the descriptor up without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  /// Closes the one held (its result is of no use here: only `close` reports
  /// one) and holds `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Closes now; raises posix::SystemError("close") when the host reports that
  /// the data may not have been kept. An interrupted close has closed it too.
  void close();

 private:
  int fd_ = -1;
};

/// A descriptor in use: one opened for the use, closed at the end, or one
/// borrowed (standard input or output), left open.
class UsedDescriptor {
 public:
  UsedDescriptor() = default;
  explicit UsedDescriptor(FileDescriptor owned) : fd_(owned.get()), owned_(std::move(owned)) {}
  [[nodiscard]] static UsedDescriptor borrowed(int fd) {
    UsedDescriptor used;
    used.fd_ = fd;
    return used;
  }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  /// Closes an owned descriptor now (see FileDescriptor::close); a borrowed one stays open.
  void close() {
    owned_.close();
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  FileDescriptor owned_;
};

/// Opens the host file `path` below the folder `folder` (AT_FDCWD: the working
/// directory) close-on-exec, retrying when interrupted; raises SystemError("openat").
[[nodiscard]] FileDescriptor openFile(int folder, const char* path, int flags, mode_t mode = 0);

}  // namespace rotela::posix
