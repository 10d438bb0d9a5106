// Installing the chosen logo: record it, extract it, rebuild WIN.COM, and
// check that the rebuild happened.
#pragma once

#include <array>
#include <string_view>

#include "layout/drive_layout.h"
#include "rotation/run.h"

namespace rotela::rotation {

using layout::kLogoCodePath;

/// The three command lines, in the order they run.
[[nodiscard]] std::array<dos::Text, 3> installCommands(std::string_view chosen_logo,
                                                       std::string_view logo_dir);

/// The command line that makes `comment` the archive's comment again; an empty
/// comment is written from the null device, which leaves none.
[[nodiscard]] dos::Text restoreCommentCommand(std::string_view comment, std::string_view logo_dir);

/// Whether \windows\WIN.COM holds WIN.CNF, VGALOGO.LGO and the image
/// `chosen_logo` of the current directory, joined; false when any is missing.
[[nodiscard]] bool winComIsJoined(dos::FileSystem& files, std::string_view chosen_logo);

/// Label 300: stops with the alert, changing nothing, when a file of the
/// chosen image's name is already in the current directory; else runs the
/// three command lines, checks the rebuild, deletes the extracted image from
/// the current directory, then goes on to the finish.
/// Reads the comment back after its write: an installed logo that it does
/// not name is "installed-unrecorded", noted on standard error. When WIN.COM
/// is not the three files joined, says that the logo was not installed and,
/// unless the image could not be extracted at all, puts the previous comment
/// back.
Next installLogo(Run& run);

}  // namespace rotela::rotation
