/*
 * Wraps the read and write calls of systemCalls() so that callers see either bytes moved or a
 * SystemError. readAt, writeAt and writeAll loop, going on after a short transfer from where it
 * stopped, while readSome is content with one successful read. writeQuietly turns writeAll's
 * exception into false; writeFromHandler makes a bare call, with neither the retry nor the
 * raising.
 */
#include "posix/io.h"

#include <unistd.h>

#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

std::size_t readSome(int fd, char* buffer, std::size_t size) {
  const ssize_t got = retryOnInterrupt([&] { return systemCalls().read(fd, buffer, size); });
  if (got < 0) raiseSystemErrorAt("read", fd, "");
  return static_cast<std::size_t>(got);
}

std::size_t readAt(int fd, char* buffer, std::size_t size, std::uint64_t at) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = retryOnInterrupt([&] {
      // After 6 of 10 bytes, the next call asks for 4 at `at` + 6.
      return systemCalls().pread(fd, buffer + done, size - done, static_cast<off_t>(at + done));
    });
    if (got < 0) raiseSystemErrorAt("pread", fd, "");
    // End of file: `done` would no longer grow, and the loop would never end.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void writeAt(int fd, std::string_view bytes, std::uint64_t at) {
  while (!bytes.empty()) {
    const ssize_t put = retryOnInterrupt([&] {
      return systemCalls().pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    });
    if (put < 0) raiseSystemErrorAt("pwrite", fd, "");
    // A write that takes nothing sets no errno, so the error number is given here.
    if (put == 0) raiseSystemError("pwrite", ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(put));
    at += static_cast<std::uint64_t>(put);
  }
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put =
        retryOnInterrupt([&] { return systemCalls().write(fd, bytes.data(), bytes.size()); });
    if (put < 0) raiseSystemErrorAt("write", fd, "");
    if (put == 0) raiseSystemError("write", ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void writeFromHandler(int fd, std::string_view bytes) {
  [[maybe_unused]] const ssize_t ignored = systemCalls().write(fd, bytes.data(), bytes.size());
}

bool writeQuietly(int fd, std::string_view bytes) {
  try {
    writeAll(fd, bytes);
    return true;
  } catch (const SystemError&) {
    return false;
  }
}

}  // namespace rotela::posix
