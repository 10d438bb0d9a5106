// A message that ends a run, with the name that scripts know it by.
#pragma once

#include <string_view>

namespace rotela {

struct Message {
  /// A short lower-case name without blanks, as the status file writes it.
  std::string_view key;
  /// The line shown on the console, byte for byte.
  std::string_view text;
  /// The DOS path of the file whose absence the message reports, if any: a
  /// note on standard error names it on the host.
  std::string_view looked_for{};
};

}  // namespace rotela
