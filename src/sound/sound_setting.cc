/*
 * Checks the forms of the sound setting and builds the speaker that a setting picks.
 */
#include <string_view>

#include "sound/speaker.h"

namespace rotela::sound {

bool isSoundSetting(std::string_view value) {
  const auto withPath = [value](std::string_view prefix) {
    // The size test demands a path after the prefix: "log:a" passes, "log:" does not.
    return value.starts_with(prefix) && value.size() > prefix.size();
  };
  return value == "device" || value == "bell" || value == "none" || withPath("log:") ||
         withPath("wav:");
}

std::unique_ptr<Speaker> speakerFromSetting(const char* setting, console::Clock& clock) {
  const std::string_view value = setting ? setting : "device";
  if (value == "none") return std::make_unique<SilentSpeaker>();
  if (value == "bell") return std::make_unique<BellSpeaker>();
  if (value.starts_with("log:"))
    return std::make_unique<ToneLogSpeaker>(std::string(value.substr(4)), clock);
  if (value.starts_with("wav:"))
    return std::make_unique<WavSpeaker>(std::string(value.substr(4)), clock);
  // Reached by "device", by a null setting and by unknown values such as "Bell", since the
  // comparisons are case-sensitive.
  return deviceSpeaker();
}

}  // namespace rotela::sound
