// Reading back the alert's WAV file and measuring its tones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rotela::test {

struct Wav {
  int sample_rate_hz = 0;
  std::vector<std::int16_t> samples;
};

/// A mono 16-bit PCM WAV file; std::nullopt when it is not one.
[[nodiscard]] std::optional<Wav> readWav(const std::string& path);

struct MeasuredTone {
  double start_s = 0;
  double length_s = 0;
  double tone_hz = 0;
};

/// The square-wave tones in `wav`, found by their zero crossings: a stretch
/// of half periods of the same length is one tone. Where one tone follows
/// another at once, their meeting is good to a half period of the higher one.
[[nodiscard]] std::vector<MeasuredTone> measureTones(const Wav& wav);

}  // namespace rotela::test
