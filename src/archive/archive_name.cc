/*
 * Turns the archive name as typed into an existing host file, and a host path into the name to
 * show. Each refusal in resolveArchive leaves through giveUp, so a returned name is known to exist
 * and to be no folder or device.
 */
#include "archive/archive_name.h"

#include "archive/archive_error.h"
#include "dos/cp437.h"
#include "dos/dos_error.h"

namespace rotela::archive {

dos::Text withDefaultExtension(std::string_view dos_path) {
  std::string_view name = dos_path;
  // In "C:LOGOS" no slash ends the drive, so it is cut off here.
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  if (const std::size_t slash = name.find_last_of("\\/"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  dos::Text path(dos_path);
  // Only the last part counts: "C:\A.B\LOGOS" gains ".ZIP" despite the folder's dot. "LOGOS." has
  // a dot and stays as it is, as does a path ending in a slash.
  if (!name.empty() && name.find('.') == std::string_view::npos) path += ".ZIP";
  return path;
}

dos::Text shownFileName(std::string_view host_path) {
  const std::size_t slash = host_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
  return dos::upperCase(dos::utf8ToCp437(name));
}

dos::HostName resolveArchive(const dos::DosDrives& drives, std::string_view dos_path) {
  dos::HostName name;
  try {
    name = drives.resolve(dos_path);
  } catch (const dos::Failure& failure) {
    giveUp("Cannot open archive " + dos::Text(dos_path) + ": " +
           dos::Text(dos::errorMessage(failure.code())));
  }
  if (name.kind != dos::HostName::Kind::file)
    giveUp(dos::Text(dos_path) + " is a device, not an archive");
  if (!name.exists) giveUp("Archive not found: " + dos::Text(dos_path));
  if (name.is_directory) giveUp(dos::Text(dos_path) + " is a folder, not an archive");
  return name;
}

}  // namespace rotela::archive
