// Changing an archive of logos: members added, replaced, removed or renamed,
// in a new archive written beside the old one that takes its place only when
// whole. The comment and every other member stay byte for byte.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "logo/drive_files.h"
#include "logo/logo_archive.h"

namespace rotela::logo {

struct NewMember {
  std::string name;  ///< code page 437
  std::string bytes;
};

struct ArchiveEdit {
  std::map<std::uint64_t, NewMember> replaced;  ///< by index: new data at the member's place
  std::set<std::uint64_t> removed;
  std::map<std::uint64_t, std::string> renamed;  ///< by index: its data as stored, a new name
  std::vector<NewMember> added;                  ///< after the members there are
  std::optional<std::string> comment;            ///< a new comment, else the old one
};

/// Writes `edit` of `old` (none when there is no archive yet) at `place`.
/// Raises a refusal, leaving the archive as it was.
void writeEdit(const ArchivePlace& place, const LogoArchive* old, const ArchiveEdit& edit);

}  // namespace rotela::logo
