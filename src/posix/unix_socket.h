// A listening UNIX socket, to hand to a server that this program starts.
#pragma once

#include <string>

#include "posix/file_descriptor.h"

namespace rotela::posix {

/// A new stream socket (close-on-exec) bound to `path` and listening; raises
/// SystemError("socket"), ("bind", path) or ("listen", path).
[[nodiscard]] FileDescriptor listenOnUnixSocket(const std::string& path);

}  // namespace rotela::posix
