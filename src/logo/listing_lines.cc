/*
 * Builds listing lines by passing a member's name and size, or an archive's comment, to the
 * archive code's own formatters; the record's other fields keep their defaults.
 */
#include "logo/listing_lines.h"

#include "archive/listing.h"

namespace rotela::logo {

std::string listedMemberLine(const ListedMember& member) {
  archive::MemberRecord record;
  record.name = member.name;
  record.size_bytes = member.size_bytes;
  return archive::memberLine(record);
}

std::string listedCommentLine(std::string_view archive_name, const std::optional<std::string>& comment) {
  if (!comment) return archive::commentLine(archive_name, std::nullopt);
  return archive::commentLine(archive_name, std::string_view(*comment));
}

}  // namespace rotela::logo
