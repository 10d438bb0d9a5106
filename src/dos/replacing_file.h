// A file written beside its destination and put in its place only when whole,
// so that a failed write never leaves a damaged destination. Where the host
// can, the file has no name until it is whole, so that a run killed while
// writing leaves nothing behind; elsewhere it is a hidden ".rotela-XXXXXX".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dos/dos_drives.h"
#include "posix/file_descriptor.h"

namespace rotela::dos {

class ReplacingFile {
 public:
  /// Whether the finished file goes to the disk before it takes its place.
  enum class Flush {
    always,          ///< a crash leaves the old file or the whole new one, also where none was
    when_replacing,  ///< the same where a file is replaced; a new file may be lost to a crash
  };

  /// Starts a new file that will replace (or create) the entry of the resolved
  /// name `destination`, in the folder it was resolved to. A link there is
  /// replaced itself, never written through. Raises path_file_access_error when the destination is
  /// read-only or a folder, else the code of the host's refusal.
  explicit ReplacingFile(const HostName& destination, Flush flush = Flush::always);
  /// Removes the unfinished file unless `commit` has run.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  /// Appends `bytes`; raises disk_full when the disk is full, device_io_error on another fault.
  void write(std::string_view bytes);

  /// Puts the finished file in place of the destination, keeping the
  /// destination's permissions; raises the code of a fault, leaving the
  /// destination as it was.
  void commit();

  /// The file being written; readable too.
  [[nodiscard]] int descriptor() const { return fd_.get(); }

 private:
  // Gives an unnamed file the destination's name when that is free (true),
  // else a temporary name beside it.
  bool linkUnnamed();
  // Removes the file's temporary name, if it has one.
  void removeTemporary();

  std::shared_ptr<const posix::FileDescriptor> folder_;  // the destination's folder
  std::string destination_;                       // its name in that folder
  std::string temporary_;                         // empty while the file has no name
  posix::FileDescriptor fd_;
  bool flush_ = true;
};

}  // namespace rotela::dos
