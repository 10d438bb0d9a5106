// The keyboard for the alert's pauses: the terminal's input, watched without
// being read.
#pragma once

#include "console/clock.h"
#include "posix/file_descriptor.h"

namespace rotela::console {

/// Sees a key go down as a new byte in the terminal's input. What sends no
/// byte (a shift, control or alternate key alone) goes unseen.
class TerminalKeyWatch final : public KeyWatch {
 public:
  /// Watches the controlling terminal; without one every wait runs to its deadline.
  TerminalKeyWatch();
  /// Watches the terminal open on `fd`, which stays the caller's.
  explicit TerminalKeyWatch(int fd) : fd_(posix::UsedDescriptor::borrowed(fd)) {}
  TerminalKeyWatch(const TerminalKeyWatch&) = delete;
  TerminalKeyWatch& operator=(const TerminalKeyWatch&) = delete;

  /// During the wait the terminal neither edits lines nor echoes, so that a
  /// key shows at once; its modes come back as soon as the wait ends.
  bool waitForKey(Clock& clock, Duration deadline) override;

 private:
  posix::UsedDescriptor fd_;
};

}  // namespace rotela::console
