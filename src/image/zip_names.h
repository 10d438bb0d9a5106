// The member names of a ZIP archive, from its central directory: the names
// that an extraction may create in the current directory.
#pragma once

#include <string>
#include <vector>

namespace rotela::image {

/// The names, without their folders, of the members of the ZIP archive at host
/// path `path`; empty when it is not a ZIP archive that can be read so.
[[nodiscard]] std::vector<std::string> zipMemberBaseNames(const std::string& path);

}  // namespace rotela::image
