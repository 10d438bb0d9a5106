#include "posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include "posix/system_calls.h"

namespace rotela::posix {

void keepStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (systemCalls().fcntl(fd, F_GETFD, 0) != -1) continue;
    // The lowest free number: this one, as every lower one is open.
    const int null = systemCalls().openat(AT_FDCWD, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (null >= 0 && null != fd) systemCalls().close(null);
  }
}

}  // namespace rotela::posix
