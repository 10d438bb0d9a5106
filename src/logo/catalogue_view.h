// An archive as a run reads it: the listing lines its archive tool writes,
// taken by the rotation's own functions, so that `check`, `current` and the
// rest judge names and the next choice exactly as a run will.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logo/logo_archive.h"
#include "rotation/catalogue.h"

namespace rotela::logo {

/// One member as the run's catalogue reader meets it.
struct CatalogueEntry {
  rotation::LineUse use = rotation::LineUse::other;
  /// The entry the reader makes of its line, blanks removed (as the run
  /// installs it); empty when it is no member line.
  std::string entry;
  /// What the run prints when it skips it, without the line end; empty when
  /// it skips it without a word (beyond the 50) or takes it.
  std::string message;
};

/// The catalogue of one archive, read member by member as a run reads its listing.
class CatalogueReading {
 public:
  /// Starts with the archive's comment line.
  explicit CatalogueReading(const LogoArchive& archive);

  /// Takes the next member's line.
  CatalogueEntry take(const MemberRecord& member);

  /// What the comment records as installed, as the choice compares it.
  [[nodiscard]] const std::string& lastLogo() const { return last_logo_shown_; }
  /// The entry a run installs next; none when it takes no logo.
  [[nodiscard]] std::optional<std::string> nextLogo() const;

 private:
  std::vector<dos::Text> logo_names_;
  dos::Text last_logo_;
  std::string last_logo_shown_;
};

/// Which member PKUNZIP extracts for a name: the first whose full name
/// matches without regard to case, else the first file whose name without
/// folders does. Built in one pass, so that any number of members costs one
/// look-up a name.
class MemberFinder {
 public:
  void add(std::uint64_t index, std::string_view name);
  [[nodiscard]] std::optional<std::uint64_t> find(std::string_view name) const;
  /// The first member added under the full name `name`, in any case.
  [[nodiscard]] std::optional<std::uint64_t> firstNamed(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::uint64_t> by_name_;
  std::unordered_map<std::string, std::uint64_t> by_base_name_;
};

/// Why a run cannot take a member named `name` as a logo under that very name
/// (its reader would skip it, or look for another name), or empty when it can.
[[nodiscard]] std::string nameProblem(std::string_view name);

}  // namespace rotela::logo
