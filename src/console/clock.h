// Time for the alert: a monotonic clock and the watch for a key going down.
#pragma once

#include <chrono>

namespace rotela {

using Duration = std::chrono::nanoseconds;

/// One tick of the PC's system clock, 1/18.2 s.
inline constexpr Duration kTick{54'945'055};

/// A monotonic clock.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Time since some fixed moment.
  [[nodiscard]] virtual Duration now() = 0;
  /// Returns once `now()` has reached `deadline`.
  virtual void sleepUntil(Duration deadline) = 0;
};

/// The keyboard, as far as a pause of the alert needs it.
class KeyWatch {
 public:
  virtual ~KeyWatch() = default;
  /// Waits until `deadline`, or until a key goes down that was not already
  /// waiting when the wait began, leaving that key unread; true for a key.
  [[nodiscard]] virtual bool waitForKey(Clock& clock, Duration deadline) = 0;
};

/// The host's monotonic clock.
class PosixClock final : public Clock {
 public:
  Duration now() override;
  void sleepUntil(Duration deadline) override;
};

/// A keyboard that nothing is typed on: every wait runs to its deadline.
class NoKeys final : public KeyWatch {
 public:
  bool waitForKey(Clock& clock, Duration deadline) override {
    clock.sleepUntil(deadline);
    return false;
  }
};

}  // namespace rotela
