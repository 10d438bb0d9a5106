#include "posix/files.h"

#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

void changeMode(int fd, mode_t mode) {
  if (systemCalls().fchmod(fd, mode) != 0) raiseSystemError("fchmod");
}

void removeName(int folder, const char* path) {
  if (systemCalls().unlinkat(folder, path, 0) != 0) raiseSystemErrorAt("unlinkat", folder, path);
}

void makeFolder(int folder, const char* path) {
  if (systemCalls().mkdirat(folder, path, 0777) != 0) raiseSystemErrorAt("mkdirat", folder, path);
}

}  // namespace rotela::posix
