#include <string_view>

#include "host/speaker.h"

namespace rotela {

std::unique_ptr<Speaker> speakerFromSetting(const char* setting, Clock& clock) {
  const std::string_view value = setting ? setting : "device";
  if (value == "none") return std::make_unique<SilentSpeaker>();
  if (value.starts_with("log:")) return std::make_unique<ToneLogSpeaker>(std::string(value.substr(4)), clock);
  // "device", "bell" and anything unknown: the sound device is not wired in,
  // so the bell marks each tone.
  return std::make_unique<BellSpeaker>();
}

}  // namespace rotela
