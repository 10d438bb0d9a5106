#include "posix/io.h"

#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

std::size_t readSome(int fd, char* buffer, std::size_t size) {
  const ssize_t got = retryOnInterrupt([&] { return systemCalls().read(fd, buffer, size); });
  if (got < 0) raiseSystemError("read");
  return static_cast<std::size_t>(got);
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put =
        retryOnInterrupt([&] { return systemCalls().write(fd, bytes.data(), bytes.size()); });
    if (put < 0) raiseSystemError("write");
    if (put == 0) raiseSystemError("write", ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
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
