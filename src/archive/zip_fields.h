// The fields of a ZIP archive that are read here rather than through minizip:
// the central directory's entries and their extra fields (Debian's minizip 1.1
// misses Zip64 values on 64-bit hosts, as it looks for a 64-bit -1 in a 32-bit
// field), and the comment of the end record, which it does not read after a
// Zip64 end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rotela::archive {

/// The unsigned number of `width` bytes (at most 8) at `at`, least significant first.
[[nodiscard]] std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width);

/// The tag of the Zip64 extra field.
inline constexpr std::uint16_t kZip64Tag = 0x0001;
/// The tag of Info-ZIP's Unicode path field: a member's name in UTF-8.
inline constexpr std::uint16_t kUnicodePathTag = 0x7075;

/// The data of the first extra field tagged `tag` in `extra`, if there is one.
[[nodiscard]] std::optional<std::string_view> extraField(std::string_view extra, std::uint16_t tag);

/// `extra` without its fields tagged `tag`; a tail that is no whole field stays.
[[nodiscard]] std::string withoutExtraField(std::string_view extra, std::uint16_t tag);

/// Whether every lead byte is followed by as many continuation bytes as it
/// announces: the test that a name flagged as UTF-8 must pass.
[[nodiscard]] bool isUtf8(std::string_view text);

/// One entry of the central directory. minizip reads these a byte at a time
/// through a callback, and misses their Zip64 values; the directory is read
/// here instead, from its bytes.
struct DirectoryEntry {
  std::uint16_t made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t dos_time = 0;  ///< the date in the high half, the time in the low one
  std::uint32_t crc = 0;
  std::uint64_t compressed_bytes = 0;
  std::uint64_t size_bytes = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t external_attributes = 0;
  std::uint64_t header_at = 0;      ///< where its local header is
  bool header_at_in_zip64 = false;  ///< whether the Zip64 extra field held header_at
  std::size_t name_bytes = 0;
  std::size_t extra_bytes = 0;
  std::size_t comment_bytes = 0;
  std::string name;
  std::string extra;
  std::string comment;
};

/// The bytes of an entry's fixed part, and of its signature.
inline constexpr std::size_t kDirectoryEntryBytes = 46;

/// The fixed part of an entry, from its `kDirectoryEntryBytes` bytes; none
/// when they do not start with the entry signature.
[[nodiscard]] std::optional<DirectoryEntry> directoryEntryStart(std::string_view fixed);

/// Completes `entry` with its name, extra fields and comment, the `variable`
/// bytes that follow the fixed part; each size or place that the fixed part
/// hands to the Zip64 extra field is taken from there.
void takeVariableFields(DirectoryEntry& entry, std::string_view variable);

/// Where the end record is in `tail`, the file's last bytes (the last 65,557
/// or all): at the last record signature with room for a record after it, as
/// minizip finds it. None when there is none, or its comment runs past the end.
[[nodiscard]] std::optional<std::size_t> endRecordAt(std::string_view tail);

/// The bytes of an end record and its longest comment: how much of a file's end to read.
inline constexpr std::size_t kEndRecordTailBytes = 22 + 0xFFFF;

}  // namespace rotela::archive
