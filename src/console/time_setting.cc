/*
 * Picks the clock and key source for a setting: exactly "instant" gives one pair, any other text
 * or null the other.
 */
#include <string_view>

#include "console/clock.h"
#include "console/terminal_keys.h"

namespace rotela::console {

TimeSource timeFromSetting(const char* setting) {
  if (setting && std::string_view(setting) == "instant")
    return {std::make_unique<InstantClock>(), std::make_unique<NoKeys>()};
  return {std::make_unique<PosixClock>(), std::make_unique<TerminalKeyWatch>()};
}

}  // namespace rotela::console
