// The usage and the version, for a command line that asks for them.
#pragma once

#include <optional>
#include <string>

namespace rotela::app {

/// The text to print for `--help`, `-h` or `/?` (the usage) or `--version`,
/// given alone; nothing for every other command line, which is read as the
/// DOS program reads it.
[[nodiscard]] std::optional<std::string> helpRequest(int argc, char** argv);

}  // namespace rotela::app
