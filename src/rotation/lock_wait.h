// How long a run, or an edit of its archive, waits for another on the same drive.
#pragma once

#include <chrono>

namespace rotela::rotation {

/// ROTELA_LOCK_WAIT seconds, else a minute, far longer than a rotation takes;
/// a setting that is no number of seconds is said on standard error.
[[nodiscard]] std::chrono::milliseconds lockWait();

}  // namespace rotela::rotation
