// Reading and writing whole host files for the logo tool.
#pragma once

#include <string>
#include <string_view>

namespace rotela::logo {

/// The bytes of host file `path`; raises LogoError naming the file and why.
[[nodiscard]] std::string readHostFile(const std::string& path);

/// Writes `bytes` where host path `path` leads (writeUserFile: a device or FIFO
/// in place, a regular file beside it first, put in place only when whole);
/// raises LogoError naming the file and why.
void writeHostFile(const std::string& path, std::string_view bytes);

/// The file name of a host path without its folders.
[[nodiscard]] std::string fileNameOf(const std::string& path);

}  // namespace rotela::logo
