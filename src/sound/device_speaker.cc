// The alert through the host's sound output, by ALSA's "default" device, which
// is the way in to whatever plays sound here (PipeWire, PulseAudio or the
// hardware itself).
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "sound/speaker.h"

namespace rotela {
namespace {

constexpr int kSampleRate_hz = 44100;
// Room for more than the longest tone, so that writing one never waits.
constexpr unsigned kBuffer_us = 500'000;
// How long the end of the program may wait for a tone that still sounds.
constexpr Duration kLongestTail = std::chrono::milliseconds(500);

// ALSA reports every failure to open a device on standard error; none of that
// belongs on the console, and the bell stands in anyway.
void quiet(const char*, int, const char*, int, const char*, ...) {}

class DeviceSpeaker final : public Speaker {
 public:
  DeviceSpeaker() = default;
  ~DeviceSpeaker() override { close(); }
  DeviceSpeaker(const DeviceSpeaker&) = delete;
  DeviceSpeaker& operator=(const DeviceSpeaker&) = delete;

  void prepare() override {
    if (tried_) return;
    tried_ = true;
    if (!open()) bell_ = std::make_unique<BellSpeaker>();
  }

  void play(int tone_hz, Duration length) override {
    prepare();
    if (bell_) return bell_->play(tone_hz, length);
    // The whole tone goes into the device's buffer at once and plays from
    // there while the program waits; a tone played while the one before still
    // sounds follows directly upon it.
    std::vector<float> samples(static_cast<std::size_t>(wave_.frames(length)));
    wave_.add(tone_hz, length);
    wave_.render(samples);
    std::vector<std::int16_t> frames(samples.size());
    std::transform(samples.begin(), samples.end(), frames.begin(), pcm16);
    write(frames);
  }

 private:
  bool open() {
    snd_lib_error_set_handler(quiet);
    // Not blocking: a device that is busy fails at once, and so does a write
    // that would have to wait.
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return false;
    }
    snd_pcm_sw_params_t* software = nullptr;
    const bool ready = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                          1, kSampleRate_hz, 1, kBuffer_us) == 0 &&
                       snd_pcm_sw_params_malloc(&software) == 0 &&
                       snd_pcm_sw_params_current(pcm_, software) == 0 &&
                       // A tone starts with its first sample, not once the buffer is full.
                       snd_pcm_sw_params_set_start_threshold(pcm_, software, 1) == 0 &&
                       snd_pcm_sw_params(pcm_, software) == 0;
    if (software) snd_pcm_sw_params_free(software);
    if (!ready) {
      snd_pcm_close(pcm_);
      pcm_ = nullptr;
    }
    return ready;
  }

  void write(const std::vector<std::int16_t>& frames) {
    std::size_t done = 0;
    while (done < frames.size()) {
      const snd_pcm_sframes_t put =
          snd_pcm_writei(pcm_, frames.data() + done, frames.size() - done);
      if (put >= 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      // Between tones the device runs dry, which it reports with the next
      // write: it is made ready again and the write repeated.
      if (snd_pcm_recover(pcm_, static_cast<int>(put), 1) < 0) return;
    }
  }

  void close() {
    if (!pcm_) return;
    // A tone that still sounds ends by itself, as the speaker's would.
    snd_pcm_sframes_t left = 0;
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm_, &left) == 0 &&
        left > 0) {
      const Duration tail = std::chrono::duration_cast<Duration>(
          std::chrono::duration<double>(static_cast<double>(left) / kSampleRate_hz));
      std::this_thread::sleep_for(std::min(tail, kLongestTail));
    }
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  bool tried_ = false;
  snd_pcm_t* pcm_ = nullptr;
  SquareWave wave_{kSampleRate_hz};
  std::unique_ptr<BellSpeaker> bell_;
};

}  // namespace

std::unique_ptr<Speaker> deviceSpeaker() { return std::make_unique<DeviceSpeaker>(); }

}  // namespace rotela
