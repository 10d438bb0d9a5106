// Hosts without a kernel copy: the caller's buffer does the work.
#include <cerrno>

#include "posix/file_copy.h"

namespace rotela::posix {

bool cloneFile(int, int) {
  errno = EOPNOTSUPP;
  return false;
}

ssize_t copyRange(int, off_t&, int, std::size_t) {
  errno = ENOSYS;
  return -1;
}

ssize_t hostCopyFileRange(int, off_t*, int, off_t*, std::size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

}  // namespace rotela::posix
