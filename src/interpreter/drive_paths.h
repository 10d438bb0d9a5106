// DOS paths as the interpreter's commands take them: through the drives, and
// never out of one.
#pragma once

#include <string_view>

#include "dos/dos_drives.h"
#include "dos/text.h"

namespace rotela::interpreter {

/// Resolves `dos_path` through `drives`. A path whose ".." would climb above
/// its drive's root is refused with a posix::Refusal that names it; every other
/// refusal raises the code of the file layer.
[[nodiscard]] dos::HostName resolveInDrive(const dos::DosDrives& drives, std::string_view dos_path);

/// The last name of a DOS path: "A.TXT" of "C:\DIR\A.TXT", "B" of "C:B".
[[nodiscard]] std::string_view lastName(std::string_view dos_path);

}  // namespace rotela::interpreter
