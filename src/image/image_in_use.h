// Whether another program is using an image: an emulator that runs from it, or
// another rotela run that is changing it.
#pragma once

#include <string>

namespace rotela::image {

/// Holds an image for one run: an exclusive flock on `fd` (so another rotela
/// run, or a program that flocks, is refused), after checking that no other
/// process holds an fcntl lock on it (QEMU's) or, as far as /proc shows, has it
/// open. Raises ImageError, ending in "stop the emulator first", when one does.
void claimImage(int fd, const std::string& label);

/// The processes other than this one that have the file open as `fd` open,
/// as "name (pid N)", of those that /proc lets this user see.
[[nodiscard]] std::string otherHolders(int fd);

}  // namespace rotela::image
