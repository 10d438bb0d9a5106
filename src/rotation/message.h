// A message that ends a run, with the name that scripts know it by.
#pragma once

#include <optional>
#include <string_view>

#include "rotation/outcome.h"

namespace rotela::rotation {

struct Message {
  /// How the run ended, as the status file says it.
  std::optional<Outcome> outcome;
  /// The line shown on the console, byte for byte.
  std::string_view text;
  /// The DOS path of the file whose absence the message reports, if any: a
  /// note on standard error names it on the host.
  std::string_view looked_for{};
};

}  // namespace rotela::rotation
