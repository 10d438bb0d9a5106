// A build without an audio library: the bell marks each tone.
#include "sound/speaker.h"

namespace rotela::sound {

std::unique_ptr<Speaker> deviceSpeaker() { return std::make_unique<BellSpeaker>(); }

}  // namespace rotela::sound
