// The names of new logos: the 8.3 name people would choose for a picture, a
// DOS-style short name (ASTRON~1) where that one is taken, and the name a
// user chooses, each one that a run can install.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace rotela::logo {

/// The name part (before .RLE) for `picture_path`: its file name without the
/// extension, split into words of letters and digits (punctuation, blanks and
/// other bytes dropped), upper-cased and joined while they fit in 8; a name
/// that stays shorter than 4 is filled from the next word, and a first word
/// longer than 8 is cut. "LOGO" when nothing is left.
[[nodiscard]] std::string logoStemFor(std::string_view picture_path);

/// The names already taken where a logo goes (an archive's members, a
/// folder's files), as a run or PKUNZIP would confuse them: in any case, by
/// the name without folders, and by the entry a run makes of a long name.
class TakenNames {
 public:
  void add(std::string_view name);
  [[nodiscard]] bool has(std::string_view name) const;

 private:
  std::unordered_set<std::string> names_;
};

/// STEM.RLE when that is free and a run can install it, else the first free
/// STEM~1.RLE, STEM~2.RLE ... (the stem cut to leave room), as DOS makes
/// short names.
[[nodiscard]] std::string freeLogoName(std::string_view stem, const TakenNames& taken);

/// The logo name a user gives (SUNSET, sunset.rle): upper case, with .RLE.
/// Raises a refusal when a run could not install a member of that name, saying why.
[[nodiscard]] std::string chosenLogoName(std::string_view wanted);

}  // namespace rotela::logo
