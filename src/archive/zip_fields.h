// The fields of a ZIP archive that are read here rather than through minizip:
// extra fields, the Zip64 values that Debian's minizip 1.1 misses on 64-bit
// hosts (it looks for a 64-bit -1 in a 32-bit field), and the comment of the
// end record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rotela::archive {

/// The unsigned number of `width` bytes (at most 8) at `at`, least significant first.
[[nodiscard]] std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t width);

/// The data of the first extra field tagged `tag` in `extra`, if there is one.
[[nodiscard]] std::optional<std::string_view> extraField(std::string_view extra, std::uint16_t tag);

/// Whether every lead byte is followed by as many continuation bytes as it
/// announces: the test that a name flagged as UTF-8 must pass.
[[nodiscard]] bool isUtf8(std::string_view text);

/// A member's sizes and the place of its local header where the directory
/// entry's fixed fields hand them to its Zip64 extra field.
struct Zip64Values {
  std::uint64_t size_bytes = 0;
  std::uint64_t compressed_bytes = 0;
  std::optional<std::uint64_t> header_at;  ///< only when the Zip64 field holds it
};

/// The values of a directory entry with fixed size fields `size_bytes` and
/// `compressed_bytes`: each that is 0xFFFFFFFF read from the Zip64 field of
/// `extra`, in the field's order, and a header place after them if it holds one.
[[nodiscard]] Zip64Values zip64Values(std::string_view extra, std::uint64_t size_bytes,
                                      std::uint64_t compressed_bytes);

/// The comment of the end record in `tail`, the file's last bytes (the last
/// 65,557 or all): the last record signature with room for a record after
/// it, then as many bytes as its length field states. None when there is no
/// record, or its comment runs past the end.
[[nodiscard]] std::optional<std::string> endRecordComment(std::string_view tail);

/// The bytes of an end record and its longest comment: how much of a file's end to read.
inline constexpr std::size_t kEndRecordTailBytes = 22 + 0xFFFF;

}  // namespace rotela::archive
