/*
 * Plays the alert against deadlines computed from the clock, so time spent inside the calls does
 * not lengthen a cycle.
 */
#include "sound/alert.h"

namespace rotela::sound {

void soundAlert(Speaker& speaker, console::Clock& clock, console::KeyWatch& keys) {
  speaker.prepare();
  console::Duration tone_end = clock.now();
  for (int cycle = 0; cycle < 2; ++cycle) {
    // A tone never starts before the one before it has ended.
    clock.sleepUntil(tone_end);
    const console::Duration high_start = clock.now();
    speaker.play(kHighTone_hz, kHighTone_ticks * console::kTick);
    const console::Duration low_start = high_start + kHighTone_ticks * console::kTick;
    clock.sleepUntil(low_start);
    speaker.play(kLowTone_hz, kLowTone_ticks * console::kTick);
    // Kept for the next cycle: a key 1 tick into the low tone ends the wait, but the next high
    // tone still holds until tick 4.
    tone_end = low_start + kLowTone_ticks * console::kTick;
    (void)keys.waitForKey(clock, low_start + kPause_ticks * console::kTick);
  }
}

}  // namespace rotela::sound
