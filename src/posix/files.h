// Checked calls on host files.
#pragma once

#include <sys/types.h>

namespace rotela::posix {

/// Sets the permission bits of the open file `fd`; raises SystemError("fchmod").
void changeMode(int fd, mode_t mode);

/// Removes the name `path` below the folder `folder` (AT_FDCWD: the working
/// directory); raises SystemError("unlinkat").
void removeName(int folder, const char* path);

/// Makes the folder `path` below the folder `folder`; raises SystemError("mkdirat").
void makeFolder(int folder, const char* path);

}  // namespace rotela::posix
