// The reason a tool gives up, as the message it prints.
#pragma once

#include <stdexcept>
#include <string>

#include "dos/text.h"

namespace rotela::archive {

/// Carries the message (code page 437) that the tool shows before it ends with
/// exit status 1.
class ArchiveError : public std::runtime_error {
 public:
  explicit ArchiveError(const Text& message) : std::runtime_error(message) {}
};

/// Gives up with `message`.
[[noreturn]] inline void giveUp(const Text& message) { throw ArchiveError(message); }

}  // namespace rotela::archive
