// The options of how a picture becomes a logo, which make and add both take.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "logo/logo_maker.h"
#include "logo/options.h"

namespace rotela::logo {

/// parseArguments of a command that makes logos: the picture options
/// (--fill, --blocks, --smooth, --palette) beside the command's own.
[[nodiscard]] ParsedArguments parsePictureArguments(const std::vector<std::string>& args,
                                                    std::set<std::string> flags,
                                                    std::set<std::string> valued);

/// The making that the options ask for. Raises a usageError for --blocks with
/// --smooth, or a palette not named standard or adaptive.
[[nodiscard]] MakeOptions makeOptionsOf(const ParsedArguments& parsed);

}  // namespace rotela::logo
