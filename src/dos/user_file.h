// A host file that the user names (the status file, rotela-logo's -o): the
// bytes go where the name leads. A device or FIFO is written in place, a link's
// target rather than the link, and only a regular file (or a new one) is
// written beside and renamed over it, keeping its permissions.
#pragma once

#include <string>
#include <string_view>

namespace rotela::dos {

/// Makes `bytes` the whole of what host path `path` names, as above. A FIFO
/// that no one reads is a fault, not a wait; /dev/stdout and /proc/self/fd/N
/// are this program's own descriptors. Raises the code of a fault, leaving a
/// regular file as it was.
void writeUserFile(const std::string& path, std::string_view bytes);

}  // namespace rotela::dos
