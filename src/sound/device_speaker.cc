// The alert through the host's sound output, by ALSA's "default" device, which
// is the way in to whatever plays sound here (PipeWire, PulseAudio or the
// hardware itself). The library is loaded when the first alert gets ready, so
// that a run without one never loads it.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "posix/shared_library.h"
#include "sound/speaker.h"

namespace rotela::sound {
namespace {

constexpr int kSampleRate_hz = 44100;
// Room for more than the longest tone, so that writing one never waits.
constexpr unsigned kBuffer_us = 500'000;
// How long the end of the program may wait for a tone that still sounds.
constexpr console::Duration kLongestTail = std::chrono::milliseconds(500);

// ALSA reports every failure to open a device on standard error; none of that
// belongs on the console, and the bell stands in anyway.
void quiet(const char*, int, const char*, int, const char*, ...) {}

// The calls of ALSA's that the speaker makes, from the library loaded at run time.
struct Alsa {
  decltype(&snd_lib_error_set_handler) lib_error_set_handler = nullptr;
  decltype(&snd_pcm_open) pcm_open = nullptr;
  decltype(&snd_pcm_set_params) pcm_set_params = nullptr;
  decltype(&snd_pcm_sw_params_malloc) pcm_sw_params_malloc = nullptr;
  decltype(&snd_pcm_sw_params_current) pcm_sw_params_current = nullptr;
  decltype(&snd_pcm_sw_params_set_start_threshold) pcm_sw_params_set_start_threshold = nullptr;
  decltype(&snd_pcm_sw_params) pcm_sw_params = nullptr;
  decltype(&snd_pcm_sw_params_free) pcm_sw_params_free = nullptr;
  decltype(&snd_pcm_writei) pcm_writei = nullptr;
  decltype(&snd_pcm_recover) pcm_recover = nullptr;
  decltype(&snd_pcm_state) pcm_state = nullptr;
  decltype(&snd_pcm_delay) pcm_delay = nullptr;
  decltype(&snd_pcm_drop) pcm_drop = nullptr;
  decltype(&snd_pcm_close) pcm_close = nullptr;

  /// Loads the library and finds every call; false when any is missing. The
  /// library stays loaded to the end of the program, as a linked one would.
  bool load() {
    const posix::SharedLibrary library("libasound.so.2");
    if (!library.loaded()) return false;
    const auto find = [&library](auto& call, const char* name) { return library.find(call, name); };
    return find(lib_error_set_handler, "snd_lib_error_set_handler") &&
           find(pcm_open, "snd_pcm_open") && find(pcm_set_params, "snd_pcm_set_params") &&
           find(pcm_sw_params_malloc, "snd_pcm_sw_params_malloc") &&
           find(pcm_sw_params_current, "snd_pcm_sw_params_current") &&
           find(pcm_sw_params_set_start_threshold, "snd_pcm_sw_params_set_start_threshold") &&
           find(pcm_sw_params, "snd_pcm_sw_params") &&
           find(pcm_sw_params_free, "snd_pcm_sw_params_free") &&
           find(pcm_writei, "snd_pcm_writei") && find(pcm_recover, "snd_pcm_recover") &&
           find(pcm_state, "snd_pcm_state") && find(pcm_delay, "snd_pcm_delay") &&
           find(pcm_drop, "snd_pcm_drop") && find(pcm_close, "snd_pcm_close");
  }
};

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

  void play(int tone_hz, console::Duration length) override {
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
    if (!alsa_.load()) return false;
    alsa_.lib_error_set_handler(quiet);
    // Not blocking: a device that is busy fails at once, and so does a write
    // that would have to wait.
    if (alsa_.pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return false;
    }
    snd_pcm_sw_params_t* software = nullptr;
    const bool ready = alsa_.pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                                            1, kSampleRate_hz, 1, kBuffer_us) == 0 &&
                       alsa_.pcm_sw_params_malloc(&software) == 0 &&
                       alsa_.pcm_sw_params_current(pcm_, software) == 0 &&
                       // A tone starts with its first sample, not once the buffer is full.
                       alsa_.pcm_sw_params_set_start_threshold(pcm_, software, 1) == 0 &&
                       alsa_.pcm_sw_params(pcm_, software) == 0;
    if (software) alsa_.pcm_sw_params_free(software);
    if (!ready) {
      alsa_.pcm_close(pcm_);
      pcm_ = nullptr;
    }
    return ready;
  }

  void write(const std::vector<std::int16_t>& frames) {
    std::size_t done = 0;
    while (done < frames.size()) {
      const snd_pcm_sframes_t put =
          alsa_.pcm_writei(pcm_, frames.data() + done, frames.size() - done);
      if (put >= 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      // Between tones the device runs dry, which it reports with the next
      // write: it is made ready again and the write repeated.
      if (alsa_.pcm_recover(pcm_, static_cast<int>(put), 1) < 0) return;
    }
  }

  void close() {
    if (!pcm_) return;
    // A tone that still sounds ends by itself, as the speaker's would.
    snd_pcm_sframes_t left = 0;
    if (alsa_.pcm_state(pcm_) == SND_PCM_STATE_RUNNING && alsa_.pcm_delay(pcm_, &left) == 0 &&
        left > 0) {
      const console::Duration tail = std::chrono::duration_cast<console::Duration>(
          std::chrono::duration<double>(static_cast<double>(left) / kSampleRate_hz));
      std::this_thread::sleep_for(std::min(tail, kLongestTail));
    }
    alsa_.pcm_drop(pcm_);
    alsa_.pcm_close(pcm_);
  }

  bool tried_ = false;
  Alsa alsa_;
  snd_pcm_t* pcm_ = nullptr;
  SquareWave wave_{kSampleRate_hz};
  std::unique_ptr<BellSpeaker> bell_;
};

}  // namespace

std::unique_ptr<Speaker> deviceSpeaker() { return std::make_unique<DeviceSpeaker>(); }

}  // namespace rotela::sound
