// The order of the logos and the choice of the next one.
#pragma once

#include <string_view>
#include <vector>

#include "rotation/run.h"

namespace rotela::rotation {

/// Removes every blank from each entry.
void stripLogoNames(std::vector<dos::Text>& names);

/// Sorts the entries in ascending byte order.
void sortLogoNames(std::vector<dos::Text>& names);

/// Keeps one of each run of equal names in a sorted list: names that became
/// equal once upper-cased would otherwise pin the rotation on one of them.
void keepEachNameOnce(std::vector<dos::Text>& sorted_names);

/// The entry after `last_logo` (upper-cased and trimmed; the last entry when
/// empty), wrapping round; entry 2 when nothing matches, entry 1 for a single
/// name. `last_logo` is left in its normalised form.
[[nodiscard]] dos::Text chooseNextLogo(const std::vector<dos::Text>& names, dos::Text& last_logo);

/// The entry a run installs from the catalogue `logo_names` (as read, in
/// listing order) after `last_logo` (as the comment gives it): strips, sorts
/// and keeps each name once in `logo_names`, then chooses. The one rule for
/// the rotation and for every tool that predicts it.
[[nodiscard]] dos::Text chooseFromCatalogue(std::vector<dos::Text>& logo_names,
                                            dos::Text last_logo);

/// Label 300: strip, sort, keep each name once and choose.
Next orderAndChoose(Run& run);

}  // namespace rotela::rotation
