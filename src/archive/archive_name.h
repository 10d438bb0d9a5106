// Naming the archive on the command line: the default extension, the host
// file it leads to, and the name the listing shows.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos_drives.h"
#include "dos/text.h"

namespace rotela::archive {

/// `dos_path` with ".ZIP" added when its file name has no extension.
[[nodiscard]] dos::Text withDefaultExtension(std::string_view dos_path);

/// The file name of `host_path` without its folders, in code page 437 and
/// upper case, as the comment line shows it.
[[nodiscard]] dos::Text shownFileName(std::string_view host_path);

/// The existing archive file that `dos_path` (the default extension already
/// added) names, resolved. Gives up with a message when the path
/// cannot be resolved, names a device or a folder, or nothing is there.
[[nodiscard]] dos::HostName resolveArchive(const dos::DosDrives& drives, std::string_view dos_path);

}  // namespace rotela::archive
