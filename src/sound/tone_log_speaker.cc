#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "sound/speaker.h"

namespace rotela {

ToneLogSpeaker::ToneLogSpeaker(std::string path, Clock& clock)
    : path_(std::move(path)), clock_(clock), opened_(clock.now()) {}

ToneLogSpeaker::~ToneLogSpeaker() {
  if (fd_ >= 0) ::close(fd_);
}

void ToneLogSpeaker::play(int tone_hz, Duration length) {
  // The log is made on the first tone, so a run without an alert leaves none.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  const auto seconds = [](Duration d) { return std::chrono::duration<double>(d).count(); };
  char line[64];
  const int size = std::snprintf(line, sizeof line, "%.3f %d %.3f\n",
                                 seconds(clock_.now() - opened_), tone_hz, seconds(length));
  [[maybe_unused]] const ssize_t put = ::write(fd_, line, static_cast<std::size_t>(size));
}

}  // namespace rotela
