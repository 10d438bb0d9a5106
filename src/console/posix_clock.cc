/*
 * Implements PosixClock on steady_clock: a deadline counts from that clock's epoch, so it must be
 * built from now(), not from wall-clock time.
 */
#include <thread>

#include "console/clock.h"

namespace rotela::console {

Duration PosixClock::now() {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

void PosixClock::sleepUntil(Duration deadline) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
}

}  // namespace rotela::console
