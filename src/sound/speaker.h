// The speaker: square-wave tones of a given frequency.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "posix/file_descriptor.h"
#include "sound/square_wave.h"

namespace rotela::sound {

class Speaker {
 public:
  virtual ~Speaker() = default;
  /// Gets the sound output ready, so that opening it does not eat into the
  /// timing of the tones that follow.
  virtual void prepare() {}
  /// Starts a tone of `tone_hz` that sounds for `length` from now, and returns at once.
  virtual void play(int tone_hz, console::Duration length) = 0;
};

/// A speaker that makes no sound.
class SilentSpeaker final : public Speaker {
 public:
  void play(int, console::Duration) override {}
};

/// Marks each tone with the terminal's bell, on the controlling terminal so
/// that redirected output stays as it is.
class BellSpeaker final : public Speaker {
 public:
  BellSpeaker();
  ~BellSpeaker() override;
  BellSpeaker(const BellSpeaker&) = delete;
  BellSpeaker& operator=(const BellSpeaker&) = delete;
  void play(int tone_hz, console::Duration length) override;

 private:
  posix::FileDescriptor fd_;
};

/// Writes each tone to a file, one line a tone: its start in seconds after the
/// log was opened, its frequency in Hz and its length in seconds.
class ToneLogSpeaker final : public Speaker {
 public:
  ToneLogSpeaker(std::string path, console::Clock& clock);
  ~ToneLogSpeaker() override;
  ToneLogSpeaker(const ToneLogSpeaker&) = delete;
  ToneLogSpeaker& operator=(const ToneLogSpeaker&) = delete;
  void play(int tone_hz, console::Duration length) override;

 private:
  std::string path_;
  console::Clock& clock_;
  console::Duration opened_{};
  posix::FileDescriptor fd_;
};

/// Renders the tones into a WAV file (mono, 16 bit) by the code that feeds the
/// sound device, on the timeline of `clock`: the file begins with the first
/// tone and ends with the last; the gaps between tones are silence.
class WavSpeaker final : public Speaker {
 public:
  static constexpr int kSampleRate_hz = 44100;
  WavSpeaker(std::string path, console::Clock& clock);
  /// Writes the file, the tones still queued included.
  ~WavSpeaker() override;
  WavSpeaker(const WavSpeaker&) = delete;
  WavSpeaker& operator=(const WavSpeaker&) = delete;
  void play(int tone_hz, console::Duration length) override;

 private:
  void renderUntil(std::int64_t frame);

  std::string path_;
  console::Clock& clock_;
  bool started_ = false;
  console::Duration first_tone_{};
  SquareWave wave_{kSampleRate_hz};
  std::vector<float> samples_;
};

/// The host's sound output, opened when the first alert gets ready; where the
/// build has no audio library or no output can be opened, the bell stands in.
[[nodiscard]] std::unique_ptr<Speaker> deviceSpeaker();

/// Whether `value` is one of the forms of `ROTELA_SOUND` below.
[[nodiscard]] bool isSoundSetting(std::string_view value);

/// The speaker that the host setting `ROTELA_SOUND` picks: "device" (the
/// default, and what an unknown value means), "bell", "none", "log:PATH" or
/// "wav:PATH".
[[nodiscard]] std::unique_ptr<Speaker> speakerFromSetting(const char* setting,
                                                          console::Clock& clock);

}  // namespace rotela::sound
