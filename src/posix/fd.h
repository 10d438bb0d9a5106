// A host file descriptor that this program owns: moved, never copied, and
// closed exactly once.
#pragma once

#include <sys/types.h>

#include <utility>

namespace rotela::posix {

class Fd {
 public:
  Fd() = default;
  /// Takes ownership of `fd` (-1 for none).
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  /// Closes the descriptor, if any, ignoring a failure: only `close` reports one.
  ~Fd();

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  /// Gives up ownership: the caller closes the descriptor.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

  /// Closes now; raises SystemError when the host reports that the data may
  /// not have been kept. An interrupted close has closed it all the same.
  void close();

 private:
  int fd_ = -1;
};

/// Opens the host file `path` (close-on-exec), retrying when interrupted;
/// raises SystemError("open").
[[nodiscard]] Fd openFile(const char* path, int flags, mode_t mode = 0);

}  // namespace rotela::posix
