/*
 * Checks when soundAlert plays its tones and when it returns, without real waiting. The speaker
 * and the key watch share one TestClock, which moves only when something sleeps on it. The speaker
 * stamps each tone with that clock, so the recorded starts show the waits made between tones.
 */
#include "host/alert.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace rotela {
namespace {

// A clock that jumps to each deadline instead of sleeping.
class TestClock final : public Clock {
 public:
  Duration now() override { return now_; }
  void sleepUntil(Duration deadline) override { now_ = std::max(now_, deadline); }
  Duration now_{};
};

// A key goes down at a given moment, once.
class KeyAt final : public KeyWatch {
 public:
  explicit KeyAt(std::optional<Duration> at) : at_(at) {}
  bool waitForKey(Clock& clock, Duration deadline) override {
    // A key at the deadline itself does not count for this wait but can for the next one, which
    // starts there.
    if (at_ && *at_ >= clock.now() && *at_ < deadline) {
      clock.sleepUntil(*at_);
      // The key is spent here; the clock now stands at that very moment, so a second wait would
      // otherwise meet it again.
      at_.reset();
      return true;
    }
    clock.sleepUntil(deadline);
    return false;
  }

 private:
  std::optional<Duration> at_;
};

struct Tone {
  Duration start;
  int tone_hz;
  Duration length;
  bool operator==(const Tone&) const = default;
};

class RecordingSpeaker final : public Speaker {
 public:
  explicit RecordingSpeaker(Clock& clock) : clock_(clock) {}
  void play(int tone_hz, Duration length) override { tones.push_back({clock_.now(), tone_hz, length}); }
  std::vector<Tone> tones;

 private:
  Clock& clock_;
};

constexpr Duration ticks(int n) { return n * kTick; }

TEST(AlertTest, TwoCyclesOfHighThenLowToneWithPause) {
  TestClock clock;
  RecordingSpeaker speaker(clock);
  KeyAt keys(std::nullopt);
  soundAlert(speaker, clock, keys);
  const std::vector<Tone> expected = {
      {ticks(0), 250, ticks(2)},
      {ticks(2), 100, ticks(4)},
      {ticks(20), 250, ticks(2)},
      {ticks(22), 100, ticks(4)},
  };
  EXPECT_EQ(speaker.tones, expected);
  EXPECT_EQ(clock.now(), ticks(40));  // about 2.2 s
}

TEST(AlertTest, KeyInFirstPauseStartsSecondCycleOnceLowToneHasEnded) {
  struct Case {
    Duration key;
    Duration second_cycle;
  };
  // A key while the 100 Hz tone sounds waits for it to end; later, it starts at once.
  for (const Case c : {Case{ticks(3), ticks(6)}, Case{ticks(10), ticks(10)}}) {
    TestClock clock;
    RecordingSpeaker speaker(clock);
    KeyAt keys(c.key);
    soundAlert(speaker, clock, keys);
    ASSERT_EQ(speaker.tones.size(), 4u);
    EXPECT_EQ(speaker.tones[2], (Tone{c.second_cycle, 250, ticks(2)}));
    EXPECT_EQ(speaker.tones[3].start, c.second_cycle + ticks(2));
    // The used key shortens only the first pause, so a full cycle of 20 ticks follows: the key at
    // tick 3 gives 6 + 20 = 26.
    EXPECT_EQ(clock.now(), c.second_cycle + ticks(20));
  }
}

}  // namespace
}  // namespace rotela
