#include "sound/square_wave.h"

#include <algorithm>

namespace rotela::sound {

std::int64_t SquareWave::frames(console::Duration length) const {
  const auto nanoseconds = static_cast<long double>(length.count());
  return static_cast<std::int64_t>(nanoseconds * sample_rate_hz_ / 1e9L + 0.5L);
}

void SquareWave::add(int tone_hz, console::Duration length) {
  const std::int64_t count = frames(length);
  if (tone_hz > 0 && count > 0) tones_.push_back({tone_hz, count, 0});
}

void SquareWave::render(std::span<float> out) {
  std::size_t at = 0;
  while (at < out.size() && !tones_.empty()) {
    Tone& tone = tones_.front();
    for (; at < out.size() && tone.done < tone.frames; ++at, ++tone.done) {
      // The phase in whole samples keeps the period exact over any length:
      // high for the first half of each period, low for the second.
      const std::int64_t phase = (tone.done * tone.tone_hz) % sample_rate_hz_;
      out[at] = 2 * phase < sample_rate_hz_ ? kToneLevel : -kToneLevel;
    }
    if (tone.done == tone.frames) tones_.pop_front();
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), 0.0F);
}

}  // namespace rotela::sound
