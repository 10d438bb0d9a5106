// The alert sound that goes with failure messages.
#pragma once

#include "console/clock.h"
#include "sound/speaker.h"

namespace rotela::sound {

inline constexpr int kHighTone_hz = 250;
inline constexpr int kLowTone_hz = 100;
inline constexpr int kHighTone_ticks = 2;
inline constexpr int kLowTone_ticks = 4;
inline constexpr int kPause_ticks = 18;

/// Two cycles of a 250 Hz tone for 2 ticks, then a 100 Hz tone for 4 ticks
/// with an 18-tick pause beginning at the same moment. A key going down ends a
/// pause; a tone never starts before the one before it has ended. The speaker
/// is made ready before the first tone. Returns when the second pause ends.
void soundAlert(Speaker& speaker, console::Clock& clock, console::KeyWatch& keys);

}  // namespace rotela::sound
