// The DOS file system on host folders.
#pragma once

#include <string>

#include "dos/dos_drives.h"
#include "dos/file_system.h"
#include "posix/files.h"
#include "posix/system_error.h"

namespace rotela {

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(DosDrives drives) : drives_(std::move(drives)) {}

  std::unique_ptr<InputFile> openForReading(std::string_view dos_path) override;
  std::unique_ptr<OutputFile> openForWriting(std::string_view dos_path) override;
  void remove(std::string_view dos_path) override;
  void removeOnEndingSignal(std::string_view dos_path) override;
  [[nodiscard]] std::string hostPathHint(std::string_view dos_path) const override;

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

}  // namespace rotela
