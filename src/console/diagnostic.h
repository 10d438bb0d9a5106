// Notes for the user on standard error, which the DOS program did not have:
// standard output stays byte for byte as the original's.
#pragma once

#include <string_view>

namespace rotela::console {

/// Writes "rotela: " `line` and a line end to standard error (UTF-8); a
/// failing write is ignored.
void diagnose(std::string_view line);

}  // namespace rotela::console
