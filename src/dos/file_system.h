// DOS file access: the operations the program needs, on the drives' host
// folders; the files it opens are interfaces, since a device (NUL, CON) is
// one too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "dos/dos_drives.h"
#include "posix/files.h"
#include "posix/system_error.h"

namespace rotela::dos {

/// A file open for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  /// Reads up to `size` bytes into `buffer`; 0 at the end. Raises device_io_error on a fault.
  [[nodiscard]] virtual std::size_t read(char* buffer, std::size_t size) = 0;
  /// Reads the last `size` bytes of the file (all of it when it is shorter)
  /// into `buffer` and gives how many. A file that can seek reads only those;
  /// this form reads through the rest, for files that cannot.
  [[nodiscard]] virtual std::size_t readLast(char* buffer, std::size_t size) {
    std::string kept;
    char piece[4096];
    while (const std::size_t got = read(piece, sizeof piece)) {
      kept.append(piece, got);
      if (kept.size() > size) kept.erase(0, kept.size() - size);
    }
    std::copy(kept.begin(), kept.end(), buffer);
    return kept.size();
  }
};

/// A file open for writing. The destructor closes it quietly if `close` was not called.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Writes all of `bytes`; raises disk_full when the disk is full, device_io_error on another
  /// fault.
  virtual void write(std::string_view bytes) = 0;
  /// Closes the file; raises the code of a fault the host reports on closing.
  virtual void close() = 0;
};

/// The DOS file system of the drives, on host folders. Every refusal raises
/// its code of the error table.
class FileSystem {
 public:
  explicit FileSystem(DosDrives drives) : drives_(std::move(drives)) {}

  /// Opens an existing file for reading: 53 when it is missing, 76 when a folder
  /// on its path is, 75 for a folder or refused access.
  [[nodiscard]] std::unique_ptr<InputFile> openForReading(std::string_view dos_path);
  /// Creates the file, or empties an existing one: 75 for a read-only file or a folder.
  [[nodiscard]] std::unique_ptr<OutputFile> openForWriting(std::string_view dos_path);
  /// Deletes the file: 53 when nothing matches (also in a missing folder), 75
  /// when access is refused, as for a read-only file.
  void remove(std::string_view dos_path);
  /// Has a signal that ends the program before its finish remove the file: a
  /// scratch file of the run. Refusals are for the finish to meet; none here.
  void removeOnEndingSignal(std::string_view dos_path);
  /// Where `dos_path` leads on the host, for a message that names it; never raises.
  [[nodiscard]] std::string hostPathHint(std::string_view dos_path) const;

  [[nodiscard]] const DosDrives& drives() const { return drives_; }

 private:
  DosDrives drives_;
};

/// Opens a name already resolved, a device included, as `openForReading` does.
[[nodiscard]] std::unique_ptr<InputFile> openResolvedForReading(const HostName& name);

/// Raises the code of a failed write: disk_full when the disk is full,
/// device_io_error for another fault.
[[noreturn]] void raiseWriteFailure(const posix::SystemError& error);

/// Writes all of `bytes` to `fd`; raises as raiseWriteFailure does.
void writeAll(int fd, std::string_view bytes);

/// Opens a host file descriptor as an input file that raises the DOS codes.
[[nodiscard]] std::unique_ptr<InputFile> inputFileFromDescriptor(int fd, bool owned);

/// Opens a host file descriptor as an output file that raises the DOS codes.
[[nodiscard]] std::unique_ptr<OutputFile> outputFileFromDescriptor(int fd, bool owned);

}  // namespace rotela::dos
