// Where a DOS path leads on the host, for messages that name it.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos_drives.h"

namespace rotela::dos {

/// The host path (UTF-8) that `dos_path` names: resolved as far as its
/// folders exist, the rest in upper case as new names would be. Never raises;
/// the DOS path itself when even its drive has no folder.
[[nodiscard]] std::string hostPathHint(const DosDrives& drives, std::string_view dos_path);

}  // namespace rotela::dos
