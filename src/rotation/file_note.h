// The note on standard error that names a file the run could not open, by
// its host path, so that a misplaced file can be found.
#pragma once

#include <string_view>

#include "dos/file_system.h"

namespace rotela::rotation {

/// Opens `dos_path` for reading; when that fails, writes "cannot open HOST
/// PATH: REASON" to standard error and gives false.
bool opensOrIsNoted(dos::FileSystem& files, std::string_view dos_path);

}  // namespace rotela::rotation
