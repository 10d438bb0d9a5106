// A ZIP archive as libzip opens it: its members, its comment, a member's data,
// and on an update the new comment, written as a whole new archive.
#pragma once

#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_source.h"
#include "archive/listing.h"
#include "dos/text.h"

namespace rotela::archive {

class ZipArchive {
 public:
  enum class Access { read, update };

  /// Opens the archive in the resolved file `host`; `shown_name` names it in
  /// messages. Gives up with a message when the file is not a readable ZIP archive.
  ZipArchive(const HostName& host, Text shown_name, Access access);
  /// Drops whatever was not committed; the archive file stays as it was.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  [[nodiscard]] std::uint64_t memberCount() const;
  /// The member at `index` (0 to memberCount() - 1), its name in code page 437.
  [[nodiscard]] MemberRecord member(std::uint64_t index) const;
  /// The archive comment as stored; none when the archive has no comment.
  [[nodiscard]] std::optional<Text> comment() const;

  /// Hands the data of member `index` to `sink` piece by piece. Gives up when
  /// it cannot be read whole: encrypted, an unknown method, damaged data or a
  /// wrong CRC-32 (found at its end, so `sink` may have had some of it).
  void readMember(std::uint64_t index, const std::function<void(std::string_view)>& sink) const;

  /// Makes `bytes` (at most 65,535 of them, any values) the archive comment on commit.
  void setComment(std::string_view bytes);

  /// Writes the changes: the archive's bytes copied with a new comment at their
  /// end (or, when the file does not end as libzip read it, a new archive from
  /// libzip with every member copied as it is), which replaces the old one only
  /// once it is whole. Gives up, with the archive as it was, when that cannot be done.
  void commit();

 private:
  [[nodiscard]] Text describe(const zip_error_t* error) const;
  // The comment written by a copy of the archive's bytes with a new end
  // record; false when the archive does not end as libzip read it.
  [[nodiscard]] bool commitCommentOnly();

  HostName host_;
  Text shown_name_;
  std::optional<Text> new_comment_;
  std::unique_ptr<ArchiveSource> source_;
  zip_t* zip_ = nullptr;
  bool changed_ = false;
};

/// The longest archive comment there is room for.
inline constexpr std::size_t kMaxCommentBytes = 65535;

}  // namespace rotela::archive
