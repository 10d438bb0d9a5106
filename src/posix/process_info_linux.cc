// Linux: glibc keeps the program's short name, and /proc names open descriptors.
#include <errno.h>
#include <unistd.h>

#include "posix/process_info.h"

namespace rotela::posix {

std::string_view programName() { return program_invocation_short_name; }

std::string folderPath(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[4096];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return {};
  return std::string(target, static_cast<size_t>(length));
}

}  // namespace rotela::posix
