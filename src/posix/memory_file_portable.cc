// Hosts without files in memory: the caller makes one in a folder instead.
#include <cerrno>

#include "posix/system_calls.h"

namespace rotela::posix {

int hostMemfdCreate(const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}

}  // namespace rotela::posix
