/*
 * Gets the executable's path from the host and cuts it at the last slash.
 */
#include "posix/own_folder.h"

#include <unistd.h>

#include <climits>
#include <string>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace rotela::posix {

std::optional<std::string> ownFolder() {
  char path[PATH_MAX] = {};
#if defined(__APPLE__)
  uint32_t size = sizeof path;
  if (_NSGetExecutablePath(path, &size) != 0) return std::nullopt;
#else
  // readlink adds no terminator, so one byte is held back for it.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::nullopt;
  path[length] = '\0';
#endif
  std::string folder = path;
  const std::size_t slash = folder.rfind('/');
  if (folder.empty() || folder.front() != '/' || slash == std::string::npos) return std::nullopt;
  // "/usr/bin/x" gives "/usr/bin"; "/x", with its slash at 0, gives "/".
  return folder.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace rotela::posix
