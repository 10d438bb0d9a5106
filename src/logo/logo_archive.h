// An archive of logos, read whole: its members' records and bytes, and its comment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/listing.h"
#include "logo/listing_lines.h"

namespace rotela::logo {

using archive::MemberRecord;

struct LogoArchive {
  std::vector<MemberRecord> members;
  std::vector<std::string> bytes;  ///< each member's data (empty where it is refused)
  std::vector<std::string> refused;  ///< why PKUNZIP refuses each member, or empty
  std::optional<std::string> comment;

  /// The members as the listing shows them to the catalogue reader.
  [[nodiscard]] std::vector<ListedMember> listed() const;
};

/// Reads the ZIP archive in host file `path`, but no member that PKUNZIP
/// refuses to extract (encrypted, or in another method than stored or
/// deflated); raises ArchiveError.
[[nodiscard]] LogoArchive readLogoArchive(const std::string& path);

/// Whether `bytes` start like a ZIP archive.
[[nodiscard]] bool looksLikeZip(const std::string& bytes);

}  // namespace rotela::logo
