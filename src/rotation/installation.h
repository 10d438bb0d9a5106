// Installing the chosen logo: record it, extract it, rebuild WIN.COM.
#pragma once

#include <array>
#include <string_view>

#include "rotation/run.h"

namespace rotela {

/// The three command lines, in the order they run.
[[nodiscard]] std::array<Text, 3> installCommands(std::string_view chosen_logo,
                                                  std::string_view logo_dir);

/// Label 300: runs the three command lines, deletes the extracted image from
/// the current directory, then goes on to the finish.
Next installLogo(Run& run);

}  // namespace rotela
