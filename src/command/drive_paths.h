// DOS paths as the interpreter's commands take them: through the drives, and
// never out of one.
#pragma once

#include <cstddef>
#include <string_view>

#include "host/dos_drives.h"
#include "host/text.h"

namespace rotela::interpreter {

/// Resolves `dos_path` through `drives`. A path whose ".." would climb above
/// its drive's root is refused with a CommandError that names it; every other
/// refusal raises the code of the file layer.
[[nodiscard]] HostName resolveInDrive(const DosDrives& drives, std::string_view dos_path);

/// Whether the folders of `path` (no drive letter) climb above the drive's
/// root, starting `depth` folders below it (0 for a path that starts with "\").
[[nodiscard]] bool climbsOutOfDrive(std::string_view path, std::size_t depth);

/// The last name of a DOS path: "A.TXT" of "C:\DIR\A.TXT", "B" of "C:B".
[[nodiscard]] std::string_view lastName(std::string_view dos_path);

}  // namespace rotela::interpreter
