/*
 * Writes one text line per tone to a file opened at the first tone, with start times counted from
 * the speaker's construction.
 */
#include <cstdio>

#include "posix/files.h"
#include "posix/io.h"
#include "sound/speaker.h"

namespace rotela::sound {

ToneLogSpeaker::ToneLogSpeaker(std::string path, console::Clock& clock)
    : path_(std::move(path)), clock_(clock), opened_(clock.now()) {}

ToneLogSpeaker::~ToneLogSpeaker() = default;

void ToneLogSpeaker::play(int tone_hz, console::Duration length) {
  // The log is made on the first tone, so a run without an alert leaves none.
  if (!fd_.valid()) {
    fd_ = posix::FileDescriptor(
        posix::openAt(AT_FDCWD, path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  }
  // With no valid descriptor this tone is dropped, and the next one tries the opening again.
  if (!fd_.valid()) return;
  const auto seconds = [](console::Duration d) { return std::chrono::duration<double>(d).count(); };
  char line[64];
  // A 250 Hz tone of 0.1 s, begun 1.5 s after construction, gives "1.500 250 0.100".
  const int size = std::snprintf(line, sizeof line, "%.3f %d %.3f\n",
                                 seconds(clock_.now() - opened_), tone_hz, seconds(length));
  posix::writeQuietly(fd_.get(), std::string_view(line, static_cast<std::size_t>(size)));
}

}  // namespace rotela::sound
