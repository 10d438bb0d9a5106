// minizip's file functions over a host file descriptor. An archive is read
// through a buffer, since minizip asks for a directory entry's fields a few
// bytes at a time; a new archive is written straight to its descriptor.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>
#include <optional>
#include <string>

#include "dos/dos_error.h"

namespace rotela::archive {

class ZipStream {
 public:
  /// Reads, or with `writing` writes, the open host file `fd`, which stays
  /// the caller's; a stream for reading reads the first `size_bytes` of it.
  ZipStream(int fd, std::uint64_t size_bytes, bool writing);
  ZipStream(const ZipStream&) = delete;
  ZipStream& operator=(const ZipStream&) = delete;

  /// The file functions to open minizip's archive with; its "file name" is
  /// `this` (see name()).
  [[nodiscard]] zlib_filefunc64_def functions();
  [[nodiscard]] const void* name() const { return this; }

  /// Reads up to `size` bytes at `at` through the buffer; fewer where the file ends.
  std::size_t readAt(std::uint64_t at, char* out, std::size_t size) {
    at_ = at;
    return readSome(out, size);
  }

  /// The host layer's code for the first read or write that failed, if one did.
  [[nodiscard]] std::optional<dos::ErrorCode> failure() const { return failure_; }
  /// Where the stream ends: the file's size, or the end of what was written.
  [[nodiscard]] std::uint64_t end() const { return end_; }

 private:
  static voidpf open(voidpf opaque, const void* name, int mode);
  static uLong read(voidpf opaque, voidpf stream, void* buffer, uLong size);
  static uLong write(voidpf opaque, voidpf stream, const void* buffer, uLong size);
  static ZPOS64_T tell(voidpf opaque, voidpf stream);
  static long seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
  static int close(voidpf opaque, voidpf stream);
  static int error(voidpf opaque, voidpf stream);

  std::size_t readSome(char* out, std::size_t size);
  std::size_t writeSome(const char* bytes, std::size_t size);
  void fail(int error_number);

  int fd_ = -1;
  bool writing_ = false;
  std::uint64_t at_ = 0;
  std::uint64_t end_ = 0;
  std::string buffer_;
  std::uint64_t buffer_at_ = 0;
  std::size_t buffered_ = 0;
  std::optional<dos::ErrorCode> failure_;
};

}  // namespace rotela::archive
