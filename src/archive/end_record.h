// Finding an archive's end of central directory record, as Info-ZIP finds
// it: where writers put it, else further back, past bytes that follow it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace rotela::archive {

/// The end record as found in a file.
struct EndRecord {
  std::uint64_t at = 0;    ///< where it starts
  std::string fields;      ///< its fixed 22 bytes
  std::string comment;     ///< as much of its comment as the file holds
  bool as_written = true;  ///< its whole comment, and nothing else, ends the file
};

/// Reads up to `size` bytes at `at` into `out`; gives how many (fewer at the file's end).
using ReadAt = std::function<std::size_t(std::uint64_t at, char* out, std::size_t size)>;

/// The end record of a file of `size_bytes` bytes. First the last record
/// signature in the file's last 65,557 bytes whose comment fits in the file,
/// as minizip looks for it. Else the last signature anywhere whose record
/// agrees with the directory in front of it (one disk, equal counts, and the
/// directory ending where the record starts, or a Zip64 locator in front):
/// one that a comment length too large or bytes after it hid, with the bytes
/// of its comment that are there. None when there is no such record.
[[nodiscard]] std::optional<EndRecord> findEndRecord(std::uint64_t size_bytes, const ReadAt& read);

/// Whether a local header with the name `name` starts at `at`: a member's own
/// header, which must agree with a directory found by the second way.
[[nodiscard]] bool localHeaderNames(std::uint64_t at, const std::string& name, const ReadAt& read);

}  // namespace rotela::archive
