// The libzip source for an archive file. libzip reads the archive through it
// and, on an update, writes the whole new archive through it; the new archive
// goes to a ReplacingFile, which takes the old one's place (and permissions)
// only once libzip has written it whole.
#pragma once

#include <zip.h>

#include <memory>
#include <optional>
#include <string>

#include "dos/dos_error.h"
#include "dos/replacing_file.h"

namespace rotela::archive {

class ArchiveSource {
 public:
  /// Reads the resolved file `host`; `writable` lets libzip replace it.
  ArchiveSource(HostName host, bool writable);
  ~ArchiveSource();
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  /// The libzip source that calls back here; whoever holds it frees it, and
  /// this object must outlive it. nullptr with `error` set on failure.
  [[nodiscard]] zip_source_t* create(zip_error_t* error);

  /// Before the new archive takes its place, its last bytes, which must be
  /// `placeholder`, are overwritten with `bytes` (of the same length). libzip
  /// writes the archive comment last, and takes only comments it can read as
  /// UTF-8; this lets the comment be any bytes.
  void replaceTail(std::string placeholder, std::string bytes);

  /// The host layer's code for the last write that failed, if one did.
  [[nodiscard]] std::optional<ErrorCode> writeFailure() const { return write_failure_; }

 private:
  static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                              zip_source_cmd_t command);
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);
  zip_int64_t fromFile(zip_int64_t result);
  zip_int64_t failWrite(ErrorCode code);
  bool finishReplacement();

  HostName host_;
  bool writable_ = false;
  zip_source_t* file_ = nullptr;  // libzip's own source for the file, used for reading only
  std::unique_ptr<ReplacingFile> replacement_;
  zip_error_t error_{};
  std::optional<ErrorCode> write_failure_;
  std::string placeholder_;
  std::string tail_;
};

}  // namespace rotela::archive
