// The speaker: square-wave tones of a given frequency.
#pragma once

#include <memory>
#include <string>

#include "host/clock.h"

namespace rotela {

class Speaker {
 public:
  virtual ~Speaker() = default;
  /// Starts a tone of `tone_hz` that sounds for `length` from now, and returns at once.
  virtual void play(int tone_hz, Duration length) = 0;
};

/// A speaker that makes no sound.
class SilentSpeaker final : public Speaker {
 public:
  void play(int, Duration) override {}
};

/// Marks each tone with the terminal's bell, on the controlling terminal so
/// that redirected output stays as it is.
class BellSpeaker final : public Speaker {
 public:
  BellSpeaker();
  ~BellSpeaker() override;
  BellSpeaker(const BellSpeaker&) = delete;
  BellSpeaker& operator=(const BellSpeaker&) = delete;
  void play(int tone_hz, Duration length) override;

 private:
  int fd_ = -1;
};

/// Writes each tone to a file, one line a tone: its start in seconds after the
/// log was opened, its frequency in Hz and its length in seconds.
class ToneLogSpeaker final : public Speaker {
 public:
  ToneLogSpeaker(std::string path, Clock& clock);
  ~ToneLogSpeaker() override;
  ToneLogSpeaker(const ToneLogSpeaker&) = delete;
  ToneLogSpeaker& operator=(const ToneLogSpeaker&) = delete;
  void play(int tone_hz, Duration length) override;

 private:
  std::string path_;
  Clock& clock_;
  Duration opened_{};
  int fd_ = -1;
};

/// The speaker that the host setting `ROTELA_SOUND` picks: "device" (the
/// default), "bell", "none" or "log:PATH". Without a sound device the bell
/// stands in.
[[nodiscard]] std::unique_ptr<Speaker> speakerFromSetting(const char* setting, Clock& clock);

}  // namespace rotela
