// Pipes to and from children, and descriptors that a child keeps.
#pragma once

#include "posix/file_descriptor.h"

namespace rotela::posix {

/// The two ends of a new pipe, both close-on-exec.
struct PipeEnds {
  FileDescriptor read;
  FileDescriptor write;
};

/// A new pipe; raises SystemError("pipe").
[[nodiscard]] PipeEnds makePipe();

/// Whether the programs this one starts keep `fd` open (clears or sets
/// close-on-exec); false with errno.
[[nodiscard]] bool keepAcrossExec(int fd, bool keep);

}  // namespace rotela::posix
