// The reason a tool gives up, as the message it prints.
#pragma once

#include "dos/text.h"
#include "posix/refusal.h"

namespace rotela::archive {

/// The tools' refusal: its message (code page 437) is shown before the tool
/// ends with exit status 1.
class ArchiveError : public posix::Refusal {
 public:
  using Refusal::Refusal;
};

/// Gives up with `message`.
[[noreturn]] inline void giveUp(const dos::Text& message) { throw ArchiveError(message); }

}  // namespace rotela::archive
