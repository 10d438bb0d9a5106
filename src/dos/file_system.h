// DOS file access: the operations the program needs, behind an interface so
// that tests can swap in their own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rotela {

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

/// The DOS file system of the drives. Every refusal raises its code of the error table.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// Opens an existing file for reading: 53 when it is missing, 76 when a folder
  /// on its path is, 75 for a folder or refused access.
  [[nodiscard]] virtual std::unique_ptr<InputFile> openForReading(std::string_view dos_path) = 0;
  /// Creates the file, or empties an existing one: 75 for a read-only file or a folder.
  [[nodiscard]] virtual std::unique_ptr<OutputFile> openForWriting(std::string_view dos_path) = 0;
  /// Deletes the file: 53 when nothing matches (also in a missing folder), 75
  /// when access is refused, as for a read-only file.
  virtual void remove(std::string_view dos_path) = 0;
  /// Has a signal that ends the program before its finish remove the file: a
  /// scratch file of the run. Refusals are for the finish to meet; none here.
  virtual void removeOnEndingSignal(std::string_view /*dos_path*/) {}
  /// Where `dos_path` leads on the host, for a message that names it; never raises.
  [[nodiscard]] virtual std::string hostPathHint(std::string_view dos_path) const {
    return std::string(dos_path);
  }
};

}  // namespace rotela
