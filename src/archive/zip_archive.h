// A ZIP archive as minizip reads it: its members, its comment, a member's
// data, and on an update the new comment, written beside the old archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/end_record.h"
#include "archive/listing.h"
#include "archive/zip_fields.h"
#include "archive/zip_io.h"
#include "dos/dos_drives.h"
#include "dos/text.h"
#include "posix/file_descriptor.h"

namespace rotela::archive {

class ZipWriter;

class ZipArchive {
 public:
  /// Opens the archive in the resolved file `host`; `shown_name` names it in
  /// messages. Gives up with a message when the file is not a readable ZIP
  /// archive, or when one entry of its directory cannot be read.
  ZipArchive(const dos::HostName& host, dos::Text shown_name);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  [[nodiscard]] std::uint64_t memberCount() const { return positions_.size(); }
  /// The member at `index` (0 to memberCount() - 1), its name in code page 437.
  [[nodiscard]] MemberRecord member(std::uint64_t index) const;
  /// The archive comment as stored; none when the archive has no comment.
  [[nodiscard]] std::optional<dos::Text> comment() const;

  /// Hands the data of member `index` to `sink` piece by piece. Gives up when
  /// it cannot be read whole: encrypted, a method PKUNZIP does not decode
  /// (see decodesMethod), damaged data, more or fewer bytes than the directory states, or
  /// a wrong CRC-32 (found at its end, so `sink` may have had some of it).
  void readMember(std::uint64_t index, const std::function<void(std::string_view)>& sink) const;

  /// Gives up when the end record counts fewer entries than the directory
  /// holds: a new archive made from this one would lose the others. Every
  /// rewrite of the whole archive checks this before it writes.
  void checkWhole() const;

  /// Copies member `index` into `writer` as it is stored: its compressed data,
  /// names, times, attributes and extra fields; under `new_name` (code page
  /// 437) when one is given. Gives up when it cannot, or when checkWhole does.
  void copyMember(std::uint64_t index, ZipWriter& writer,
                  std::optional<std::string_view> new_name = std::nullopt) const;

  /// Makes `bytes` (at most 65,535 of them, any values) the archive comment on commit.
  void setComment(std::string_view bytes);

  /// Writes the changes: the archive's bytes copied with a new comment at their
  /// end (or, when the file does not end as it was read, a new archive with
  /// every member copied as it is), which replaces the old one only once it is
  /// whole. Gives up, with the archive as it was, when that cannot be done.
  void commit();

 private:
  // The directory's entry for member `index`, read whole.
  [[nodiscard]] DirectoryEntry entry(std::uint64_t index) const;
  // Finds the directory from the end record; gives up when it does not hold
  // `member_count` entries, the number minizip found.
  void findDirectory(const EndRecord& record, std::uint64_t member_count);
  // Reads bytes.size() bytes at `at` into `bytes`; gives up when the file ends sooner.
  void readExactly(std::uint64_t at, std::string& bytes) const;
  [[nodiscard]] dos::Text damaged(int code) const;
  [[nodiscard]] dos::Text damagedArchive() const;
  // Takes a file that is only an end record and its comment as the archive
  // without members that it is; false, with nothing read, for any other file.
  [[nodiscard]] bool readEmptyArchive(const std::optional<EndRecord>& end);
  // Where the data of member `index` (whose entry is `entry`) starts; its
  // local extra fields go to `local_extra` when it is given.
  [[nodiscard]] std::uint64_t dataStart(std::uint64_t index, const DirectoryEntry& entry,
                                        std::string* local_extra) const;
  // Hands `length` bytes of the file from `at` to `sink`; gives up when the file ends sooner.
  void readAt(std::uint64_t at, std::uint64_t length,
              const std::function<void(std::string_view)>& sink) const;
  void commitAsNewArchive();

  dos::HostName host_;
  dos::Text shown_name_;
  posix::FileDescriptor fd_;
  std::unique_ptr<ZipStream> stream_;
  struct UnzipCloser {
    void operator()(void* unzip) const;
  };
  std::unique_ptr<void, UnzipCloser> unzip_;  // minizip's unzFile
  std::vector<std::uint64_t> positions_;      // where each directory entry is
  std::uint64_t directory_at_ = 0;
  std::uint64_t directory_end_ = 0;
  bool directory_whole_ = true;  // the counted entries fill the directory
  std::optional<dos::Text> comment_;
  std::optional<dos::Text> new_comment_;
};

/// Why PKUNZIP does not extract `member` whatever its data: it is encrypted, or
/// compressed with a method it does not decode. Empty when it may.
[[nodiscard]] dos::Text refusalToExtract(const MemberRecord& member);

/// The longest archive comment there is room for.
inline constexpr std::size_t kMaxCommentBytes = 65535;

}  // namespace rotela::archive
