/*
 * Decodes a WAV file and recovers its tones from the signs of the samples alone; how loud they are
 * plays no part. readWav accepts one fixed header layout of 44 bytes. measureTones takes runs of
 * one sign as half periods, joins neighbours of nearly equal length into stretches, and makes
 * tones of the stretches that are long enough.
 */
#include "support/wav_analysis.h"

#include <cstdlib>
#include <cstring>

#include "support/test_support.h"

namespace rotela::test {
namespace {

// Goes from the highest byte down: 44 AC 00 00 becomes 0xAC44, or 44100. The caller makes sure
// that the bytes are there.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Runs of samples of one sign (-1, 0, 1).
struct Run {
  int sign = 0;
  std::size_t start = 0;
  std::size_t length = 0;
};

std::vector<Run> runs(const std::vector<std::int16_t>& samples) {
  std::vector<Run> out;
  for (std::size_t at = 0; at < samples.size(); ++at) {
    const int sign = (samples[at] > 0) - (samples[at] < 0);
    if (out.empty() || out.back().sign != sign) out.push_back({sign, at, 0});
    ++out.back().length;
  }
  return out;
}

}  // namespace

std::optional<Wav> readWav(const std::string& path) {
  const std::optional<std::string> bytes = readFile(path);
  // The size is tested first, since the fixed offsets below rely on a full header.
  if (!bytes || bytes->size() < 44 || bytes->compare(0, 4, "RIFF") != 0 ||
      bytes->compare(8, 8, "WAVEfmt ") != 0) {
    return std::nullopt;
  }
  const std::string& b = *bytes;
  if (littleEndian(b, 20, 2) != 1 || littleEndian(b, 22, 2) != 1 || littleEndian(b, 34, 2) != 16)
    return std::nullopt;
  // The sizes must match exactly, so a file cut short or with a further chunk after the samples is
  // refused.
  if (b.compare(36, 4, "data") != 0 || littleEndian(b, 40, 4) != b.size() - 44) return std::nullopt;
  if (littleEndian(b, 4, 4) != b.size() - 8) return std::nullopt;
  Wav wav;
  wav.sample_rate_hz = static_cast<int>(littleEndian(b, 24, 4));
  for (std::size_t at = 44; at + 1 < b.size(); at += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(littleEndian(b, at, 2)));
  }
  return wav;
}

std::vector<MeasuredTone> measureTones(const Wav& wav) {
  struct Stretch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t half_period = 0;
    int halves = 0;
  };
  std::vector<Stretch> stretches;
  bool open = false;
  for (const Run& run : runs(wav.samples)) {
    if (run.sign == 0) {
      open = false;
      continue;
    }
    Stretch* last = open ? &stretches.back() : nullptr;
    // Half periods are rarely whole samples: 1000 Hz at 44100 Hz needs 22.05, so runs of 22 and 23
    // mix. The comparison is with the first run of the stretch, so small differences do not add
    // up.
    if (last &&
        std::abs(static_cast<long>(run.length) - static_cast<long>(last->half_period)) <= 2) {
      last->end = run.start + run.length;
      ++last->halves;
    } else {
      stretches.push_back({run.start, run.start + run.length, run.length, 1});
      open = true;
    }
  }
  // A stretch of a few half periods is the cut end of a tone, or that end run
  // together with the first half period of the tone that follows at once.
  const double rate = wav.sample_rate_hz;
  std::vector<MeasuredTone> tones;
  std::vector<std::size_t> ends;  // where each tone ends, in samples
  bool has_cut_end = false;
  Stretch cut_end;
  for (const Stretch& s : stretches) {
    if (s.halves < 4) {
      // Only a piece that begins exactly where the last tone ended belongs to it; other short
      // pieces are ignored.
      if (!ends.empty() && ends.back() == s.start) {
        cut_end = s;
        has_cut_end = true;
      }
      continue;
    }
    std::size_t start = s.start;
    if (has_cut_end) {
      const std::size_t size = cut_end.end - cut_end.start;
      // Say a tone with half periods of 50 is cut after 10 samples, and one of 30 follows with the
      // same sign. They merge into a run of 40, more than 32, so the new tone starts 30 before the
      // run's end and the first 10 stay with the old tone.
      if (cut_end.end == s.start && size > s.half_period + 2) start = cut_end.end - s.half_period;
      ends.back() = std::min(start, cut_end.end);
      has_cut_end = false;
    }
    const double core = static_cast<double>(s.end - s.start);
    // Two half periods make a cycle: 40 of them in 882 samples at 44100 Hz give 1000 Hz. The
    // length stays 0 until the loop is over, because what follows can still move the tone's end.
    tones.push_back({static_cast<double>(start) / rate, 0, rate * s.halves / (2 * core)});
    ends.push_back(s.end);
  }
  // The last tone has no successor to settle its cut end.
  if (has_cut_end) ends.back() = cut_end.end;
  for (std::size_t i = 0; i < tones.size(); ++i)
    tones[i].length_s = static_cast<double>(ends[i]) / rate - tones[i].start_s;
  return tones;
}

}  // namespace rotela::test
