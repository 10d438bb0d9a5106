// Whether another program is using an image: an emulator that runs from it, or
// another rotela run on it, for which a run waits as on a folder drive.
#pragma once

#include <chrono>
#include <string>

namespace rotela::image {

/// Takes a flock on the image open as `fd`: exclusive to change it, shared to
/// read it. While other rotela runs hold it, waits up to `longest_wait`, with
/// a note on standard error after a second; raises a refusal when the wait
/// ends in vain, or at once when a program other than rotela holds it.
void lockImage(int fd, bool exclusive, std::chrono::milliseconds longest_wait,
               const std::string& label);

/// Checks that no other process holds an fcntl lock on the image (QEMU's) or,
/// as far as /proc shows, has it open, other rotela runs (which wait for the
/// flock) aside. Raises a refusal, ending in "stop the emulator first".
void refuseIfInUse(int fd, const std::string& label);

}  // namespace rotela::image
