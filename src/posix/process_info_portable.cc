// Other POSIX hosts: the BSDs and macOS keep the program's name for getprogname,
// and macOS names an open descriptor with F_GETPATH.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/param.h>

#include "posix/process_info.h"

namespace rotela::posix {

std::string_view programName() { return getprogname(); }

std::string folderPath(int fd) {
#if defined(F_GETPATH)
  char target[MAXPATHLEN];
  if (::fcntl(fd, F_GETPATH, target) == 0) return target;
#else
  (void)fd;
#endif
  return {};
}

}  // namespace rotela::posix
