// Hosts without Linux's attribute calls: the mode and owner are all a replaced
// file keeps.
#include <cerrno>

#include "posix/extended_attributes.h"
#include "posix/system_calls.h"

namespace rotela::posix {

ssize_t hostListxattr(const char*, char*, size_t) {
  errno = ENOTSUP;
  return -1;
}

ssize_t hostGetxattr(const char*, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}

int hostFsetxattr(int, const char*, const void*, size_t, int) {
  errno = ENOTSUP;
  return -1;
}

std::vector<std::string> copyExtendedAttributes(int, const char*, int) { return {}; }

}  // namespace rotela::posix
