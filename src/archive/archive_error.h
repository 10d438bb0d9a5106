// How a tool gives up: with the message it prints.
#pragma once

#include "dos/text.h"
#include "posix/refusal.h"

namespace rotela::archive {

/// Gives up with `message` (code page 437), shown before the tool ends with
/// exit status 1.
[[noreturn]] inline void giveUp(const dos::Text& message) { throw posix::Refusal(message); }

}  // namespace rotela::archive
