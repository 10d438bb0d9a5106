// Finding the program that a command word names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_drives.h"

namespace rotela::interpreter {

/// The host folders searched for a program: the interpreter's own folder,
/// then each folder of the host's `path_value` (PATH), in order.
[[nodiscard]] std::vector<std::string> programFolders(const char* path_value);

/// The host path of the program that the command word `name` (code page 437)
/// names: a name with a drive or a folder is resolved in the drive; a bare name
/// is looked for in `folders`, matched without regard to case, and a name
/// ending in .EXE or .COM also finds the program without it. std::nullopt when
/// there is no such program.
[[nodiscard]] std::optional<std::string> findProgram(std::string_view name,
                                                     const std::vector<std::string>& folders,
                                                     const dos::DosDrives& drives);

}  // namespace rotela::interpreter
