// Time for the alert: a monotonic clock and the watch for a key going down.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>

namespace rotela::console {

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

/// A clock on which every wait ends at once: its time moves only by the
/// waits, from zero.
class InstantClock final : public Clock {
 public:
  Duration now() override { return now_; }
  void sleepUntil(Duration deadline) override { now_ = std::max(now_, deadline); }

 private:
  Duration now_{};
};

/// A keyboard that nothing is typed on: every wait runs to its deadline.
class NoKeys final : public KeyWatch {
 public:
  bool waitForKey(Clock& clock, Duration deadline) override {
    clock.sleepUntil(deadline);
    return false;
  }
};

/// The clock and the keyboard of a run.
struct TimeSource {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<KeyWatch> keys;
};

/// What the test setting `ROTELA_TEST_CLOCK` picks: for "instant", an
/// InstantClock and a keyboard nothing is typed on, so that a whole run's
/// alert keeps its timeline and takes no time; otherwise (unset, or any other
/// value) the host's clock and the controlling terminal's keys.
[[nodiscard]] TimeSource timeFromSetting(const char* setting);

}  // namespace rotela::console
