// An archive as rotela reads it: the listing lines its archive tool writes,
// read back by the rotation's own catalogue rules, so that `check` and
// `current` judge names and the next choice exactly as a run will.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logo/listing_lines.h"

namespace rotela::logo {

/// One member as the rotation's catalogue reader meets it.
struct CatalogueEntry {
  std::size_t member = 0;  ///< its index in the archive
  /// The 12-character entry the reader makes of its line, blanks removed; empty
  /// when the reader does not take the line for a logo at all.
  std::string entry;
  bool usable_name = false;  ///< the entry holds nothing the reader skips
  bool taken = false;        ///< among the logos a run rotates (size and count)
};

struct CatalogueView {
  std::vector<CatalogueEntry> entries;  ///< one a member, in archive order
  std::string last_logo;                ///< what the comment line records
  std::vector<std::string> logo_names;  ///< the taken entries, sorted as a run sorts them
  /// The entry a run installs next; none when it takes no logo.
  std::optional<std::string> next_logo;
};

/// The view of an archive with `members` and `comment`, shown as `archive_name`.
[[nodiscard]] CatalogueView viewCatalogue(std::string_view archive_name,
                                          const std::vector<ListedMember>& members,
                                          const std::optional<std::string>& comment);

/// Why a run cannot take `name` as a logo under that very name (it would list,
/// extract or order it as another, or skip it), or empty when it can.
[[nodiscard]] std::string nameProblem(std::string_view name);

}  // namespace rotela::logo
