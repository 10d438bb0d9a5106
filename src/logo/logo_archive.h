// An archive of logos, read a member at a time: memory stays small whatever
// it holds, and only the bytes that a check needs are read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/listing.h"
#include "archive/zip_archive.h"
#include "archive/zip_writer.h"
#include "logo/drive_files.h"

namespace rotela::logo {

using archive::MemberRecord;

class LogoArchive {
 public:
  /// Opens the archive at `place` (beneath its drive for a DOS path); raises
  /// a refusal when it is not a readable ZIP archive.
  explicit LogoArchive(const ArchivePlace& place);
  ~LogoArchive();
  LogoArchive(const LogoArchive&) = delete;
  LogoArchive& operator=(const LogoArchive&) = delete;

  [[nodiscard]] std::uint64_t memberCount() const;
  [[nodiscard]] MemberRecord member(std::uint64_t index) const;
  [[nodiscard]] std::optional<std::string> comment() const;
  [[nodiscard]] const std::string& shown() const { return shown_; }

  /// The listing's comment line and a member's line, as PKUNZIP writes them
  /// for a run to read.
  [[nodiscard]] std::string commentLine() const;
  [[nodiscard]] static std::string memberLine(const MemberRecord& member);

  /// Raises a refusal when the end record counts fewer entries than the
  /// directory holds: a new archive made from this one would lose the others.
  void checkWhole() const;

  /// Copies member `index` into `writer` as it is stored, under `new_name` when given.
  void copyMember(std::uint64_t index, archive::ZipWriter& writer,
                  std::optional<std::string> new_name = std::nullopt) const;

  /// The data of `member` (at `index`), read only when its directory states
  /// at most `limit_bytes`. Raises a refusal saying why it is not read: PKUNZIP
  /// refuses it, it is larger, or its data cannot be read whole.
  [[nodiscard]] std::string read(std::uint64_t index, const MemberRecord& member,
                                 std::size_t limit_bytes) const;

 private:
  std::unique_ptr<archive::ZipArchive> zip_;
  std::string shown_;
  std::string file_name_;  // as the comment line shows it
};

/// The most of a member that is read to draw it: far more than any 640x480 bitmap.
inline constexpr std::size_t kMaxDrawnBytes = 4 << 20;

/// Whether `bytes` start like a ZIP archive.
[[nodiscard]] bool looksLikeZip(std::string_view bytes);

/// Whether the file at `place` starts like a ZIP archive; false when it cannot be read.
[[nodiscard]] bool startsLikeZip(const dos::HostName& place);

}  // namespace rotela::logo
