// Checked calls on host files.
#pragma once

#include <sys/types.h>

namespace rotela::posix {

/// Sets the permission bits of the open file `fd`; raises SystemError("fchmod").
void changeMode(int fd, mode_t mode);

/// Removes the name `path`; raises SystemError("unlink").
void removeName(const char* path);

}  // namespace rotela::posix
