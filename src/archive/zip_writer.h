// A new ZIP archive written with minizip into a file that replaces another
// only once it is whole (a ReplacingFile's descriptor). Members copied in a
// method minizip does not write (Shrink, Reduce, Implode, BZip2) go in as
// stored, and their method is put back into their headers.
#pragma once

#include <minizip/zip.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_io.h"
#include "dos/text.h"

namespace rotela::archive {

/// A member's directory entry as it is copied.
struct StoredHeader {
  std::string name;           ///< the stored bytes
  std::string local_extra;    ///< the local header's extra fields
  std::string central_extra;  ///< the directory entry's extra fields
  std::string comment;
  zip_fileinfo info{};
  int method = 0;
  std::uint16_t flags = 0;
  std::uint16_t made_by = 0;
  std::uint32_t crc = 0;
  std::uint64_t size_bytes = 0;
  std::uint64_t compressed_bytes = 0;
};

class ZipWriter {
 public:
  /// Writes a new archive into the empty open file `fd`; `shown_name` names it in messages.
  ZipWriter(int fd, dos::Text shown_name);
  /// Leaves an unfinished archive as it is, for its ReplacingFile to drop.
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  /// Adds `bytes` as member `name` (stored as given, code page 437),
  /// deflated at level 9, modified at `when`.
  void addDeflated(const std::string& name, std::string_view bytes, std::time_t when);

  /// Gives up, naming the member, when `header` is of one that cannot be
  /// copied: a method PKUNZIP does not decode, or encryption that depends on
  /// its data descriptor. A name is copied byte for byte, NULs and all.
  void checkCopyable(const StoredHeader& header) const;
  /// Starts a member copied as it is stored (see checkCopyable); its data
  /// follows through writeRaw, and endRaw ends it.
  void beginRaw(const StoredHeader& header);
  void writeRaw(std::string_view bytes);
  void endRaw(const StoredHeader& header);

  /// Writes the directory and `comment` (any bytes, at most 65,535) and ends the archive.
  void finish(std::string_view comment);

 private:
  [[noreturn]] void failed(const dos::Text& what);
  // Writes `method` over the 0 at `at` (a header's method field), once the
  // header's signature is seen `to_method` bytes before it.
  void putMethodBack(std::uint64_t at, std::uint64_t to_method, std::string_view signature,
                     std::uint16_t method);

  int fd_;
  dos::Text shown_name_;
  ZipStream stream_;
  zipFile zip_ = nullptr;
  std::uint64_t members_ = 0;
  std::uint64_t header_at_ = 0;  // the local header of the member being copied
  // Writes `bytes` at `at` of the new archive, over what is there.
  void putAt(std::uint64_t at, std::string_view bytes);
  struct PutBack {
    std::uint64_t member;
    std::optional<std::uint16_t> method;  // a member written as stored
    std::string name;  // a name with a NUL, given to minizip (C strings) with "_" there
  };
  std::vector<PutBack> put_back_;  // in the order of the members
};

}  // namespace rotela::archive
