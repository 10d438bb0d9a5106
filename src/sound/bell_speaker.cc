#include <fcntl.h>
#include <unistd.h>

#include "posix/io.h"
#include "sound/speaker.h"

namespace rotela {

BellSpeaker::BellSpeaker() : fd_(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC)) {}

BellSpeaker::~BellSpeaker() = default;

void BellSpeaker::play(int, Duration) {
  if (fd_.valid()) posix::writeQuietly(fd_.get(), "\a");
}

}  // namespace rotela
