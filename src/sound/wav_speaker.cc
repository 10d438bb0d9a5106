#include <cstdint>
#include <fstream>

#include "sound/speaker.h"

namespace rotela::sound {
namespace {

void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A canonical 44-byte header: PCM, one channel, 16 bits a sample.
std::string wavFile(const std::vector<float>& samples, int sample_rate_hz) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  appendLittleEndian(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  appendLittleEndian(out, 16, 4);  // size of the format chunk
  appendLittleEndian(out, 1, 2);   // PCM
  appendLittleEndian(out, 1, 2);   // channels
  appendLittleEndian(out, static_cast<std::uint32_t>(sample_rate_hz), 4);
  appendLittleEndian(out, static_cast<std::uint32_t>(sample_rate_hz) * 2, 4);  // bytes a second
  appendLittleEndian(out, 2, 2);                                               // bytes a frame
  appendLittleEndian(out, 16, 2);                                              // bits a sample
  out += "data";
  appendLittleEndian(out, data_bytes, 4);
  for (float sample : samples) {
    appendLittleEndian(out, static_cast<std::uint16_t>(pcm16(sample)), 2);
  }
  return out;
}

}  // namespace

WavSpeaker::WavSpeaker(std::string path, console::Clock& clock)
    : path_(std::move(path)), clock_(clock) {}

void WavSpeaker::renderUntil(std::int64_t frame) {
  const auto have = static_cast<std::int64_t>(samples_.size());
  if (frame <= have) return;
  samples_.resize(static_cast<std::size_t>(frame));
  wave_.render(std::span(samples_).subspan(static_cast<std::size_t>(have)));
}

void WavSpeaker::play(int tone_hz, console::Duration length) {
  const console::Duration now = clock_.now();
  if (!started_) {
    started_ = true;
    first_tone_ = now;
  }
  // What sounded up to now, silence included, comes first.
  renderUntil(wave_.frames(now - first_tone_));
  wave_.add(tone_hz, length);
}

WavSpeaker::~WavSpeaker() {
  // A run without an alert leaves no file.
  if (!started_) return;
  while (!wave_.idle()) renderUntil(static_cast<std::int64_t>(samples_.size()) + 1024);
  // The last tone ends on a non-zero sample; what follows it is padding.
  while (!samples_.empty() && samples_.back() == 0.0F) samples_.pop_back();
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << wavFile(samples_, wave_.sampleRate());
}

}  // namespace rotela::sound
