// Reading and writing host descriptors, with interrupted calls retried here
// and nowhere else.
#pragma once

// The standard descriptors (STDIN_FILENO, ...) come with these calls.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rotela::posix {

/// Calls `call` again for as long as it fails with EINTR; returns its result,
/// with errno as it left it.
template <typename Call>
auto retryOnInterrupt(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

/// Reads what `fd` has, up to `size` bytes; 0 at the end. Raises SystemError("read").
[[nodiscard]] std::size_t readSome(int fd, char* buffer, std::size_t size);

/// Reads `size` bytes at offset `at` of `fd`, or fewer where the file ends
/// sooner; gives how many. Raises SystemError("pread").
[[nodiscard]] std::size_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t at);

/// Writes all of `bytes` at offset `at` of `fd`; raises SystemError("pwrite"),
/// with ENOSPC for a write that takes nothing.
void writeAt(int fd, std::string_view bytes, std::uint64_t at);

/// Writes all of `bytes`; raises SystemError("write"), with ENOSPC for a
/// write that takes nothing.
void writeAll(int fd, std::string_view bytes);

/// Writes as much of `bytes` as the host takes and stops quietly at a
/// failure; true when all went.
bool writeQuietly(int fd, std::string_view bytes);

/// One write of `bytes`, whatever it takes: safe in a signal handler, where
/// nothing may be raised or allocated.
void writeFromHandler(int fd, std::string_view bytes);

}  // namespace rotela::posix
