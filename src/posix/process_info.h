// What the host can tell about this process that POSIX leaves to each system:
// the program's short name and the path of a folder it holds open.
#pragma once

#include <string>
#include <string_view>

namespace rotela::posix {

/// The running program's name without its folders ("rotela"), for messages.
[[nodiscard]] std::string_view programName();

/// The host path of the folder open as `fd`, or "" when the host cannot tell
/// (on Linux, /proc is not mounted).
[[nodiscard]] std::string folderPath(int fd);

}  // namespace rotela::posix
