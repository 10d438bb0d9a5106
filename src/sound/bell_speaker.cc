#include <fcntl.h>
#include <unistd.h>

#include "sound/speaker.h"

namespace rotela {

BellSpeaker::BellSpeaker() : fd_(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC)) {}

BellSpeaker::~BellSpeaker() {
  if (fd_ >= 0) ::close(fd_);
}

void BellSpeaker::play(int, Duration) {
  if (fd_ >= 0) [[maybe_unused]]
    const ssize_t put = ::write(fd_, "\a", 1);
}

}  // namespace rotela
