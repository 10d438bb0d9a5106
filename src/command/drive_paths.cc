/*
 * Resolves DOS paths through the drives and, only when that fails with path_not_found, counts
 * folder names to tell a path that climbs above the root from one that is merely missing. The
 * count starts from the drive's current directory unless the path starts at the root.
 */
#include "command/drive_paths.h"

#include "command/messages.h"
#include "host/dos_error.h"

namespace rotela::interpreter {
namespace {

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// How many folders the current directory of `drive` lies below its root.
std::size_t currentDepth(const DosDrives& drives, char drive) {
  // With a root of "/c" and a current directory of "/c/A/B", the rest is "/A/B" and the depth 2: a
  // name counts at its first character, so doubled slashes add nothing.
  const std::string root = drives.driveFolder(drive);
  const std::string here = drives.resolve(std::string(1, drive) + ":.").path;
  std::size_t depth = 0;
  bool in_name = false;
  for (const char c : std::string_view(here).substr(std::min(root.size(), here.size()))) {
    if (c != '/' && !in_name) ++depth;
    in_name = c != '/';
  }
  return depth;
}

}  // namespace

bool climbsOutOfDrive(std::string_view path, std::size_t depth) {
  std::size_t start = 0;
  // Runs one past the end so that the last part is handled too. From depth 0, "A\..\.." goes to 1,
  // back to 0, and then climbs out.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !isPathSeparator(path[i])) continue;
    const std::string_view part = path.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      ++depth;
    } else if (depth == 0) {
      return true;
    } else {
      --depth;
    }
  }
  return false;
}

std::string_view lastName(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') dos_path.remove_prefix(2);
  const std::size_t slash = dos_path.find_last_of("\\/");
  // A path that ends in a separator gives an empty name.
  return slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1);
}

HostName resolveInDrive(const DosDrives& drives, std::string_view dos_path) {
  try {
    return drives.resolve(dos_path);
  } catch (const Failure& failure) {
    if (failure.code() != ErrorCode::path_not_found) throw;
    std::string_view path = dos_path;
    char drive = drives.currentDrive();
    if (path.size() >= 2 && path[1] == ':') {
      drive = upperCase(path.substr(0, 1))[0];
      path.remove_prefix(2);
    }
    const bool from_root = !path.empty() && isPathSeparator(path.front());
    if (climbsOutOfDrive(path, from_root ? 0 : currentDepth(drives, drive))) {
      throw CommandError("Path leaves the drive - " + upperCase(dos_path));
    }
    throw;
  }
}

}  // namespace rotela::interpreter
