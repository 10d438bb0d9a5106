// Linux: FICLONE and copy_file_range.
#include <linux/fs.h>

#include "posix/file_copy.h"
#include "posix/io.h"
#include "posix/system_calls.h"

namespace rotela::posix {

bool cloneFile(int from, int to) {
  // The call is made on the target, and the source descriptor travels as its argument.
  return systemCalls().ioctl(to, FICLONE, reinterpret_cast<void*>(static_cast<long>(from))) == 0;
}

ssize_t copyRange(int from, off_t& at, int to, std::size_t size) {
  // The null target offset makes the kernel write at the file position of `to` and advance it,
  // while `from` keeps its position because `at` is used instead.
  return retryOnInterrupt(
      [&] { return systemCalls().copy_file_range(from, &at, to, nullptr, size, 0); });
}

ssize_t hostCopyFileRange(int from, off_t* from_at, int to, off_t* to_at, std::size_t size,
                          unsigned flags) {
  return ::copy_file_range(from, from_at, to, to_at, size, flags);
}

}  // namespace rotela::posix
