/*
 * Resolves DOS paths for the commands and picks the last name out of one, so that a path leaving
 * its drive gets its own message.
 */
#include "interpreter/drive_paths.h"

#include "dos/dos_error.h"
#include "interpreter/messages.h"

namespace rotela::interpreter {

std::string_view lastName(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') dos_path.remove_prefix(2);
  const std::size_t slash = dos_path.find_last_of("\\/");
  return slash == std::string_view::npos ? dos_path : dos_path.substr(slash + 1);
}

dos::HostName resolveInDrive(const dos::DosDrives& drives, std::string_view dos_path) {
  try {
    return drives.resolve(dos_path);
  } catch (const dos::Failure& failure) {
    // leavesDrive is asked just to explain a path_not_found; other failures are rethrown
    // unchanged.
    if (failure.code() == dos::ErrorCode::path_not_found && drives.leavesDrive(dos_path)) {
      throw posix::Refusal("Path leaves the drive - " + dos::upperCase(dos_path));
    }
    throw;
  }
}

}  // namespace rotela::interpreter
