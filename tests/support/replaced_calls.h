// Host calls replaced for one test, to meet the failures a real host gives
// rarely; the host's own calls come back at the end.
#pragma once

#include <fcntl.h>

#include <cerrno>

#include "posix/system_calls.h"

namespace rotela::test {

class ReplacedCalls {
 public:
  ReplacedCalls() : saved_(posix::systemCalls()) { (void)host(); }
  ~ReplacedCalls() { posix::systemCalls() = saved_; }
  ReplacedCalls(const ReplacedCalls&) = delete;
  ReplacedCalls& operator=(const ReplacedCalls&) = delete;

  posix::SystemCalls* operator->() { return &posix::systemCalls(); }
  /// A host without unnamed files: opening one fails as on a file system
  /// that has none.
  void refuseUnnamedFiles() {
    posix::systemCalls().openat = [](int folder, const char* path, int flags, mode_t mode) {
#if defined(O_TMPFILE)
      if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
      }
#endif
      return host().openat(folder, path, flags, mode);
    };
  }

  /// The host's own calls, for a replacement that fails only some of the time;
  /// taken before the first replacement.
  [[nodiscard]] static const posix::SystemCalls& host() {
    static const posix::SystemCalls calls = posix::systemCalls();
    return calls;
  }

 private:
  posix::SystemCalls saved_;
};

}  // namespace rotela::test
