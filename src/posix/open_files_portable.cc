// Hosts without /proc: no other holder can be seen, so none is reported; the
// locks (flock, fcntl) are what keeps other programs off an image there.
#include "posix/open_files.h"

namespace rotela::posix {

FileHolder firstOtherHolder(int, const std::function<bool(std::string_view)>&) { return {}; }

std::string processName(long) { return "a process"; }

}  // namespace rotela::posix
