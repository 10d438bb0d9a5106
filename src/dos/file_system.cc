/*
 * Opens, reads, writes and removes DOS files by resolving each path through the drives and then
 * working on host descriptors. Devices are sorted out before a file is opened: NUL becomes objects
 * that read nothing and drop what is written, CON the process's standard input or output, passed
 * as not owned. A SystemError from a read, write or close is turned into a Failure here, so that
 * callers handle DOS codes.
 */
#include "dos/file_system.h"

#include <algorithm>
#include <cerrno>

#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/host_path_hint.h"
#include "dos/scratch_files.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/system_calls.h"

namespace rotela::dos {
namespace {

posix::UsedDescriptor use(int fd, bool owned) {
  return owned ? posix::UsedDescriptor(posix::FileDescriptor(fd))
               : posix::UsedDescriptor::borrowed(fd);
}

class DescriptorInput final : public InputFile {
 public:
  DescriptorInput(int fd, bool owned) : descriptor_(use(fd, owned)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    try {
      return posix::readSome(descriptor_.get(), buffer, size);
    } catch (const posix::SystemError& error) {
      raiseFailure(ErrorCode::device_io_error, error);
    }
  }
  // Seeks to the end to learn the size, then reads at an explicit offset. With `size` 128, a file
  // of 10000 bytes is read from 9872, and one of 50 bytes from 0, giving 50. The seek moves the
  // descriptor's position, so a plain read afterwards does not start where the last one stopped.
  std::size_t readLast(char* buffer, std::size_t size) override {
    const off_t end = posix::systemCalls().lseek(descriptor_.get(), 0, SEEK_END);
    if (end < 0) return InputFile::readLast(buffer, size);  // a pipe or a device
    const auto end_at = static_cast<std::uint64_t>(end);
    const std::uint64_t from = end_at - std::min<std::uint64_t>(end_at, size);
    try {
      return posix::readAt(descriptor_.get(), buffer, static_cast<std::size_t>(end_at - from),
                           from);
    } catch (const posix::SystemError& error) {
      raiseFailure(ErrorCode::device_io_error, error);
    }
  }

 private:
  posix::UsedDescriptor descriptor_;
};

class DescriptorOutput final : public OutputFile {
 public:
  DescriptorOutput(int fd, bool owned) : descriptor_(use(fd, owned)) {}
  void write(std::string_view bytes) override { writeAll(descriptor_.get(), bytes); }
  // Closing uses the whole errno table, unlike `write`, which knows only disk_full and
  // device_io_error.
  void close() override {
    try {
      descriptor_.close();
    } catch (const posix::SystemError& error) {
      raiseHostFailure(error);
    }
  }

 private:
  posix::UsedDescriptor descriptor_;
};

class NullInput final : public InputFile {
 public:
  std::size_t read(char*, std::size_t) override { return 0; }
};

class NullOutput final : public OutputFile {
 public:
  void write(std::string_view) override {}
  void close() override {}
};

}  // namespace

// Folds the errno table into two codes: ENOSPC, EDQUOT and EFBIG give disk_full, while EACCES,
// elsewhere 75, gives device_io_error.
void raiseWriteFailure(const posix::SystemError& error) {
  raiseFailure(errorFromErrno(error.errorNumber()) == ErrorCode::disk_full
                   ? ErrorCode::disk_full
                   : ErrorCode::device_io_error,
               error);
}

void writeAll(int fd, std::string_view bytes) {
  try {
    posix::writeAll(fd, bytes);
  } catch (const posix::SystemError& error) {
    raiseWriteFailure(error);
  }
}

std::unique_ptr<InputFile> inputFileFromDescriptor(int fd, bool owned) {
  return std::make_unique<DescriptorInput>(fd, owned);
}

std::unique_ptr<OutputFile> outputFileFromDescriptor(int fd, bool owned) {
  return std::make_unique<DescriptorOutput>(fd, owned);
}

std::unique_ptr<InputFile> FileSystem::openForReading(std::string_view dos_path) {
  return openResolvedForReading(drives_.resolve(dos_path));
}

std::unique_ptr<InputFile> openResolvedForReading(const HostName& name) {
  if (name.kind == HostName::Kind::null_device) return std::make_unique<NullInput>();
  if (name.kind == HostName::Kind::console) return inputFileFromDescriptor(STDIN_FILENO, false);
  // `release` hands the descriptor over and `true` makes the new object its owner, so the two must
  // stay together.
  return inputFileFromDescriptor(openExisting(name, O_RDONLY).release(), true);
}

std::unique_ptr<OutputFile> FileSystem::openForWriting(std::string_view dos_path) {
  const HostName name = drives_.resolve(dos_path);
  if (name.kind == HostName::Kind::null_device) return std::make_unique<NullOutput>();
  if (name.kind == HostName::Kind::console) return outputFileFromDescriptor(STDOUT_FILENO, false);
  // The `dos::` is needed: the member of the same name hides the free function.
  return outputFileFromDescriptor(dos::openForWriting(name, false).release(), true);
}

void FileSystem::remove(std::string_view dos_path) {
  HostName name;
  try {
    name = drives_.resolve(dos_path);
  } catch (const Failure& failure) {
    // A delete in a folder that is not there finds no file.
    if (failure.code() == ErrorCode::path_not_found) raiseFailure(ErrorCode::file_not_found);
    throw;
  }
  // A device is no file to delete, so NUL and CON count as not found.
  if (name.kind != HostName::Kind::file) raiseFailure(ErrorCode::file_not_found);
  removeEntry(name);
}

// Resolves the path now, not when the signal comes, so call it once the file's folder exists.
void FileSystem::removeOnEndingSignal(std::string_view dos_path) {
  try {
    dos::removeOnEndingSignal(drives_.resolve(dos_path));
  } catch (const Failure&) {
    // Nothing can be there to remove.
  }
}

std::string FileSystem::hostPathHint(std::string_view dos_path) const {
  return dos::hostPathHint(drives_, dos_path);
}

}  // namespace rotela::dos
