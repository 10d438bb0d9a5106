// Copies between two open files that the kernel can make without the bytes
// passing through the program. Where the host has neither way (not Linux),
// each fails with its errno and the caller copies through a buffer.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace rotela::posix {

/// Makes the file `to` share all of `from`'s blocks (FICLONE, on file systems
/// that share blocks between files); false with errno (EOPNOTSUPP off Linux).
[[nodiscard]] bool cloneFile(int from, int to);

/// Appends up to `size` bytes of `from` from offset `at` at the position of
/// `to` (copy_file_range), moving `at` on; how many, 0 at `from`'s end, or -1
/// with errno (ENOSYS off Linux). Retried when interrupted.
[[nodiscard]] ssize_t copyRange(int from, off_t& at, int to, std::size_t size);

}  // namespace rotela::posix
