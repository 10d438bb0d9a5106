/*
 * Decodes ZIP structures from bytes the caller has already read, and keeps no state between calls.
 * A directory entry is taken in two steps, because its fixed part gives the lengths of what
 * follows: directoryEntryStart fills the numbers and lengths, then takeVariableFields cuts name,
 * extra fields and comment by them and puts Zip64 values in place. Both extra field functions
 * share one walk, so they agree on where the fields end.
 */
#include "archive/zip_fields.h"

namespace rotela::archive {
namespace {

constexpr std::uint64_t kInZip64 = 0xFFFFFFFF;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::string_view kEndRecordSignature("PK\x05\x06", 4);
constexpr std::string_view kDirectorySignature("PK\x01\x02", 4);

}  // namespace

// Goes from the highest byte down, each shift making room for the next: bytes 34 12 at width 2
// give 0x12, then 0x1234. Nothing is checked here: the caller must have at + width bytes, and a
// width of at most 8.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

namespace {

// Hands each whole extra field (tag, length and data) to `visit`, in order,
// until it returns false; gives where the fields end, before any tail that is
// no whole field.
template <typename Visit>
std::size_t walkExtraFields(std::string_view extra, Visit visit) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const auto length = static_cast<std::size_t>(littleEndian(extra, at + 2, 2));
    // A length that runs past the end stops the walk with `at` still on that field's tag, so it
    // counts as tail.
    if (at + 4 + length > extra.size()) break;
    const auto tag = static_cast<std::uint16_t>(littleEndian(extra, at, 2));
    if (!visit(tag, extra.substr(at, 4 + length))) break;
    at += 4 + length;
  }
  return at;
}

}  // namespace

std::optional<std::string_view> extraField(std::string_view extra, std::uint16_t tag) {
  std::optional<std::string_view> found;
  (void)walkExtraFields(extra, [&](std::uint16_t field_tag, std::string_view field) {
    // The first of several fields with the same tag wins. One without data gives an empty view,
    // not nullopt.
    if (field_tag == tag) found = field.substr(4);
    return !found;
  });
  return found;
}

std::string withoutExtraField(std::string_view extra, std::uint16_t tag) {
  std::string kept;
  const std::size_t end =
      walkExtraFields(extra, [&](std::uint16_t field_tag, std::string_view field) {
        if (field_tag != tag) kept.append(field);
        return true;
      });
  kept.append(extra.substr(end));  // a tail that is no field stays as it was
  return kept;
}

bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    std::size_t more = 0;
    if (lead < 0x80) continue;
    if ((lead & 0xE0) == 0xC0) {
      more = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3;
    } else {
      return false;
    }
    // The lead byte sets how many 10xxxxxx bytes must follow: E2 82 AC passes, E2 82 alone does
    // not.
    for (; more > 0; --more, ++at) {
      if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

std::optional<DirectoryEntry> directoryEntryStart(std::string_view fixed) {
  if (fixed.size() < kDirectoryEntryBytes || !fixed.starts_with(kDirectorySignature)) {
    return std::nullopt;
  }
  const auto field = [fixed](std::size_t at, std::size_t width) {
    return littleEndian(fixed, at, width);
  };
  DirectoryEntry entry;
  entry.made_by = static_cast<std::uint16_t>(field(4, 2));
  entry.flags = static_cast<std::uint16_t>(field(8, 2));
  entry.method = static_cast<std::uint16_t>(field(10, 2));
  // Date in the high half, time in the low, as fromDos splits them.
  entry.dos_time = static_cast<std::uint32_t>(field(14, 2) << 16 | field(12, 2));
  entry.crc = static_cast<std::uint32_t>(field(16, 4));
  entry.compressed_bytes = field(20, 4);
  entry.size_bytes = field(24, 4);
  entry.name_bytes = static_cast<std::size_t>(field(28, 2));
  entry.extra_bytes = static_cast<std::size_t>(field(30, 2));
  entry.comment_bytes = static_cast<std::size_t>(field(32, 2));
  entry.internal_attributes = static_cast<std::uint16_t>(field(36, 2));
  entry.external_attributes = static_cast<std::uint32_t>(field(38, 4));
  entry.header_at = field(42, 4);
  return entry;
}

void takeVariableFields(DirectoryEntry& entry, std::string_view variable) {
  entry.name = variable.substr(0, entry.name_bytes);
  entry.extra = variable.substr(entry.name_bytes, entry.extra_bytes);
  entry.comment = variable.substr(entry.name_bytes + entry.extra_bytes, entry.comment_bytes);
  const std::optional<std::string_view> field = extraField(entry.extra, kZip64Tag);
  if (!field) return;
  // The field holds, in this order, each value whose fixed field is all ones.
  std::size_t at = 0;
  for (std::uint64_t* value : {&entry.size_bytes, &entry.compressed_bytes, &entry.header_at}) {
    // A value that is not all ones takes no room in the field: if only header_at is, it is read
    // from offset 0. A field too short leaves the value as it was.
    if (*value != kInZip64 || at + 8 > field->size()) continue;
    *value = littleEndian(*field, at, 8);
    at += 8;
    // Lets dataStart look for the local header itself when minizip cannot open the member.
    if (value == &entry.header_at) entry.header_at_in_zip64 = true;
  }
}

std::optional<std::size_t> endRecordAt(std::string_view tail) {
  if (tail.size() < kEndRecordBytes) return std::nullopt;
  // Searches backwards from the last place where 22 bytes still fit: in a tail of 100 bytes, from
  // 78. This keeps the length read at + 20 in bounds.
  const std::size_t at = tail.rfind(kEndRecordSignature, tail.size() - kEndRecordBytes);
  if (at == std::string_view::npos) return std::nullopt;
  const auto length = static_cast<std::size_t>(littleEndian(tail, at + 20, 2));
  if (at + kEndRecordBytes + length > tail.size()) return std::nullopt;
  return at;
}

}  // namespace rotela::archive
