#include "posix/files.h"

#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

void changeMode(int fd, mode_t mode) {
  if (systemCalls().fchmod(fd, mode) != 0) raiseSystemError("fchmod");
}

void removeName(const char* path) {
  if (systemCalls().unlink(path) != 0) raiseSystemError("unlink");
}

}  // namespace rotela::posix
