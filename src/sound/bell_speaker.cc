/*
 * Writes one BEL character to the controlling terminal per tone, whatever its pitch or length, and
 * nothing without a valid descriptor.
 */
#include "posix/io.h"
#include "posix/terminal.h"
#include "sound/speaker.h"

namespace rotela::sound {

BellSpeaker::BellSpeaker() : fd_(posix::openControllingTerminal(O_WRONLY)) {}

BellSpeaker::~BellSpeaker() = default;

void BellSpeaker::play(int, console::Duration) {
  if (fd_.valid()) posix::writeQuietly(fd_.get(), "\a");
}

}  // namespace rotela::sound
