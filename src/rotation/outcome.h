// How a run ended, in the words of the status file (ROTELA_STATUS) and of
// ROTELA_EXIT_STATUS: a contract with scripts, listed in rotela(1), so each
// word is written here and nowhere else.
#pragma once

#include <optional>
#include <string_view>

#include "dos/text.h"

namespace rotela::rotation {

enum class Outcome {
  installed,             ///< the logo is in WIN.COM and the comment names it
  installed_unrecorded,  ///< the logo is in WIN.COM; the comment could not be made to name it
  not_rebuilt,           ///< WIN.COM not rebuilt, the comment put back
  namesake,              ///< a file of the image's name was in the current directory
  no_rles,               ///< no usable image
  logo_dir_unusable,     ///< the logo directory refused
  drive_in_use,          ///< another run kept the drive
  win_cnf_missing,       ///< stopped at a missing WIN.CNF
  win_com_missing,       ///< stopped at a missing WIN.COM
  error,                 ///< the last "Error =" report of the run
  fatal,                 ///< the fatal report
  image_refused,         ///< an image drive refused before the run
  image_not_written,     ///< an image drive's changes not written back
};

struct OutcomeWord {
  Outcome outcome;
  std::string_view word;
  /// Whether the logo's name follows the word, after a blank. (An error is
  /// followed by "CODE at LABEL", the fatal report by "error CODE at LABEL".)
  bool names_logo;
};

inline constexpr OutcomeWord kOutcomeWords[] = {
    {Outcome::installed, "installed", true},
    {Outcome::installed_unrecorded, "installed-unrecorded", true},
    {Outcome::not_rebuilt, "not-rebuilt", true},
    {Outcome::namesake, "namesake", true},
    {Outcome::no_rles, "no-rles", false},
    {Outcome::logo_dir_unusable, "logo-dir-unusable", false},
    {Outcome::drive_in_use, "drive-in-use", false},
    {Outcome::win_cnf_missing, "win-cnf-missing", false},
    {Outcome::win_com_missing, "win-com-missing", false},
    {Outcome::error, "error", false},
    {Outcome::fatal, "fatal", false},
    {Outcome::image_refused, "image-refused", false},
    {Outcome::image_not_written, "image-not-written", false},
};

/// The status line of `outcome`: its word, then a blank and `detail` when
/// there is one (the logo's name; for an error "CODE at LABEL").
[[nodiscard]] dos::Text outcomeLine(Outcome outcome, std::string_view detail = {});

/// The outcome whose word begins `line`; none for an empty or unknown line.
[[nodiscard]] std::optional<Outcome> outcomeOfLine(std::string_view line);

}  // namespace rotela::rotation
