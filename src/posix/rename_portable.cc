// Other hosts: a look for the name, then the rename; between the two another
// program could make the name, which no program does for ours.
#include <cerrno>

#include "posix/files.h"
#include "posix/folders.h"

namespace rotela::posix {

bool renameNoReplace(const std::string& from, const std::string& to) {
  struct stat st {};
  if (statAt(AT_FDCWD, to.c_str(), st)) {
    errno = EEXIST;
    return false;
  }
  return renameAt(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

}  // namespace rotela::posix
