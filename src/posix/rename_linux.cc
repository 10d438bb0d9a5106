// Linux: renameat2 refuses to replace in the same step as the rename.
#include <fcntl.h>
#include <stdio.h>

#include "posix/folders.h"
#include "posix/system_calls.h"

namespace rotela::posix {

bool renameNoReplace(const std::string& from, const std::string& to) {
  return systemCalls().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
         0;
}

}  // namespace rotela::posix
