// Where the running program lives on the host.
#pragma once

#include <optional>
#include <string>

namespace rotela::posix {

/// The host folder of the running program, as an absolute path; none when the
/// host cannot tell (on Linux, /proc is not mounted). Never a relative folder,
/// which would make the working directory the place to take programs from.
[[nodiscard]] std::optional<std::string> ownFolder();

}  // namespace rotela::posix
