#include "sound/alert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "console/clock.h"
#include "support/test_support.h"
#include "support/wav_analysis.h"

namespace rotela {
namespace {

// A key goes down at a given moment, once.
class KeyAt final : public console::KeyWatch {
 public:
  explicit KeyAt(std::optional<console::Duration> at) : at_(at) {}
  bool waitForKey(console::Clock& clock, console::Duration deadline) override {
    if (at_ && *at_ >= clock.now() && *at_ < deadline) {
      clock.sleepUntil(*at_);
      at_.reset();
      return true;
    }
    clock.sleepUntil(deadline);
    return false;
  }

 private:
  std::optional<console::Duration> at_;
};

struct Tone {
  console::Duration start;
  int tone_hz;
  console::Duration length;
  bool operator==(const Tone&) const = default;
};

class RecordingSpeaker final : public sound::Speaker {
 public:
  explicit RecordingSpeaker(console::Clock& clock) : clock_(clock) {}
  void play(int tone_hz, console::Duration length) override {
    tones.push_back({clock_.now(), tone_hz, length});
  }
  std::vector<Tone> tones;

 private:
  console::Clock& clock_;
};

constexpr console::Duration ticks(int n) { return n * console::kTick; }

TEST(AlertTest, TwoCyclesOfHighThenLowToneWithPause) {
  console::InstantClock clock;
  RecordingSpeaker speaker(clock);
  KeyAt keys(std::nullopt);
  sound::soundAlert(speaker, clock, keys);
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
    console::Duration key;
    console::Duration second_cycle;
  };
  // A key while the 100 Hz tone sounds waits for it to end; later, it starts at once.
  for (const Case c : {Case{ticks(3), ticks(6)}, Case{ticks(10), ticks(10)}}) {
    console::InstantClock clock;
    RecordingSpeaker speaker(clock);
    KeyAt keys(c.key);
    sound::soundAlert(speaker, clock, keys);
    ASSERT_EQ(speaker.tones.size(), 4u);
    EXPECT_EQ(speaker.tones[2], (Tone{c.second_cycle, 250, ticks(2)}));
    EXPECT_EQ(speaker.tones[3].start, c.second_cycle + ticks(2));
    EXPECT_EQ(clock.now(), c.second_cycle + ticks(20));
  }
}

// The length of a sound file as sox, a reader not of our own making, tells it;
// -1 when sox cannot tell.
double soxSeconds(const std::string& path) {
  std::string out;
  if (FILE* sox = popen(("sox --i -D '" + path + "' 2>/dev/null").c_str(), "r")) {
    char buffer[64];
    while (fgets(buffer, sizeof buffer, sox)) out += buffer;
    pclose(sox);
  }
  return out.empty() ? -1 : std::stod(out);
}

TEST(AlertTest, WavFileHoldsTheTonesAtTheirFrequenciesAndLengths) {
  struct Expected {
    int start_ticks;
    int tone_hz;
    int length_ticks;
  };
  struct Case {
    std::optional<console::Duration> key;
    std::vector<Expected> tones;
  };
  // A key while the 100 Hz tone sounds: the second cycle follows directly upon it.
  const Case cases[] = {
      {std::nullopt, {{0, 250, 2}, {2, 100, 4}, {20, 250, 2}, {22, 100, 4}}},
      {ticks(3), {{0, 250, 2}, {2, 100, 4}, {6, 250, 2}, {8, 100, 4}}},
  };
  const double tick_s = std::chrono::duration<double>(console::kTick).count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key ? "key" : "no key");
    test::TempDir dir;
    const std::string path = dir / "alert.wav";
    {
      console::InstantClock clock;
      KeyAt keys(c.key);
      sound::WavSpeaker speaker(path, clock);
      sound::soundAlert(speaker, clock, keys);
    }
    const std::optional<test::Wav> wav = test::readWav(path);
    ASSERT_TRUE(wav);
    const std::vector<test::MeasuredTone> tones = test::measureTones(*wav);
    ASSERT_EQ(tones.size(), c.tones.size());
    for (std::size_t i = 0; i < tones.size(); ++i) {
      SCOPED_TRACE(i);
      // Good to a half period of 250 Hz (2 ms), where tones meet; a tick is 55 ms.
      EXPECT_NEAR(tones[i].start_s, c.tones[i].start_ticks * tick_s, 0.003);
      EXPECT_NEAR(tones[i].length_s, c.tones[i].length_ticks * tick_s, 0.003);
      EXPECT_NEAR(tones[i].tone_hz, c.tones[i].tone_hz, c.tones[i].tone_hz * 0.01);
    }
    const Expected& last = c.tones.back();
    EXPECT_NEAR(soxSeconds(path), (last.start_ticks + last.length_ticks) * tick_s, 0.001)
        << "sox reads the file (scripts/install-deps.sh installs sox)";
  }
}

}  // namespace
}  // namespace rotela
