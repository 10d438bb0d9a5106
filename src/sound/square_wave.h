// Square-wave tones as samples: what the sound device plays and what a test
// file records, made by one piece of code.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <span>

#include "console/clock.h"

namespace rotela::sound {

/// How loud a tone is, as a fraction of full scale: clear without being harsh.
inline constexpr float kToneLevel = 0.25F;

/// A sample as a 16-bit PCM value, as the device and the WAV file take it.
[[nodiscard]] inline std::int16_t pcm16(float sample) {
  return static_cast<std::int16_t>(std::lround(sample * 32767.0F));
}

/// Tones queued one after the other; silence when none is left.
class SquareWave {
 public:
  explicit SquareWave(int sample_rate_hz) : sample_rate_hz_(sample_rate_hz) {}

  /// Queues a tone of `tone_hz` for `length`, to follow directly upon the
  /// tones already queued.
  void add(int tone_hz, console::Duration length);
  /// Fills `out` with the next samples: the queued tones in turn, each starting
  /// at the rising edge, then silence (0).
  void render(std::span<float> out);
  /// True when no tone is left to sound.
  [[nodiscard]] bool idle() const { return tones_.empty(); }
  [[nodiscard]] int sampleRate() const { return sample_rate_hz_; }
  /// The samples that `length` lasts, rounded to the nearest.
  [[nodiscard]] std::int64_t frames(console::Duration length) const;

 private:
  struct Tone {
    int tone_hz = 0;
    std::int64_t frames = 0;  ///< its length in samples
    std::int64_t done = 0;    ///< samples already rendered
  };

  int sample_rate_hz_;
  std::deque<Tone> tones_;
};

}  // namespace rotela::sound
