// The command line: the quiet prefix and the logo directory.
#pragma once

#include <string_view>

#include "dos/text.h"
#include "layout/drive_layout.h"

namespace rotela {

inline constexpr std::string_view kQuietPrefix = "{*}";
using layout::kDefaultLogoDir;

/// The command text: leading blanks skipped, cut at the first CR or NUL,
/// upper-cased, trailing blanks removed. Raises illegal_function_call for a text too long to hold.
[[nodiscard]] Text readCommandText(std::string_view command_tail);

/// The settings that the command text gives.
struct CommandLine {
  bool quiet = false;
  Text logo_dir;
};

/// Takes the quiet prefix off the very start of the command text, with the
/// blanks after it; without the prefix the whole text is the directory.
[[nodiscard]] CommandLine splitQuietPrefix(std::string_view command_text);

/// The default for an empty directory, a "\" in front unless it starts with "\"
/// or a drive, and a "\" at the end.
[[nodiscard]] Text normaliseLogoDir(std::string_view logo_dir);

}  // namespace rotela
