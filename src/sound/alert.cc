#include "sound/alert.h"

namespace rotela::sound {

void soundAlert(Speaker& speaker, Clock& clock, KeyWatch& keys) {
  speaker.prepare();
  Duration tone_end = clock.now();
  for (int cycle = 0; cycle < 2; ++cycle) {
    // A tone never starts before the one before it has ended.
    clock.sleepUntil(tone_end);
    const Duration high_start = clock.now();
    speaker.play(kHighTone_hz, kHighTone_ticks * kTick);
    const Duration low_start = high_start + kHighTone_ticks * kTick;
    clock.sleepUntil(low_start);
    speaker.play(kLowTone_hz, kLowTone_ticks * kTick);
    tone_end = low_start + kLowTone_ticks * kTick;
    (void)keys.waitForKey(clock, low_start + kPause_ticks * kTick);
  }
}

}  // namespace rotela::sound
