#include "dos/posix_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_error.h"
#include "dos/host_path_hint.h"
#include "posix/fd.h"
#include "posix/files.h"
#include "posix/io.h"

namespace rotela {
namespace {

// A descriptor that an input or output file reads or writes, and closes when
// it was opened for it.
struct Descriptor {
  Descriptor(int fd, bool owned) : fd(fd), owner(owned ? fd : -1) {}
  int fd;
  posix::Fd owner;
};

class DescriptorInput final : public InputFile {
 public:
  DescriptorInput(int fd, bool owned) : descriptor_(fd, owned) {}
  std::size_t read(char* buffer, std::size_t size) override {
    try {
      return posix::readSome(descriptor_.fd, buffer, size);
    } catch (const posix::SystemError& error) {
      raiseFailure(ErrorCode::device_io_error, error);
    }
  }

 private:
  Descriptor descriptor_;
};

class DescriptorOutput final : public OutputFile {
 public:
  DescriptorOutput(int fd, bool owned) : descriptor_(fd, owned) {}
  void write(std::string_view bytes) override { writeAll(descriptor_.fd, bytes); }
  void close() override {
    try {
      descriptor_.owner.close();
    } catch (const posix::SystemError& error) {
      raiseHostFailure(error);
    }
  }

 private:
  Descriptor descriptor_;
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

void writeAll(int fd, std::string_view bytes) {
  try {
    posix::writeAll(fd, bytes);
  } catch (const posix::SystemError& error) {
    raiseFailure(errorFromErrno(error.errorNumber()) == ErrorCode::disk_full
                     ? ErrorCode::disk_full
                     : ErrorCode::device_io_error,
                 error);
  }
}

bool isReadOnly(const std::string& host_path, const struct stat& st) {
  if (geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return access(host_path.c_str(), W_OK) != 0 && errno == EACCES;
}

std::unique_ptr<InputFile> inputFileFromDescriptor(int fd, bool owned) {
  return std::make_unique<DescriptorInput>(fd, owned);
}

std::unique_ptr<OutputFile> outputFileFromDescriptor(int fd, bool owned) {
  return std::make_unique<DescriptorOutput>(fd, owned);
}

std::unique_ptr<InputFile> PosixFileSystem::openForReading(std::string_view dos_path) {
  const HostName name = drives_.resolve(dos_path);
  if (name.kind == HostName::Kind::null_device) return std::make_unique<NullInput>();
  if (name.kind == HostName::Kind::console) return inputFileFromDescriptor(STDIN_FILENO, false);
  if (!name.exists) raiseFailure(ErrorCode::file_not_found);
  if (name.is_directory) raiseFailure(ErrorCode::path_file_access_error);
  try {
    return inputFileFromDescriptor(posix::openFile(name.path.c_str(), O_RDONLY).release(), true);
  } catch (const posix::SystemError& error) {
    raiseHostFailure(error);
  }
}

std::unique_ptr<OutputFile> PosixFileSystem::openForWriting(std::string_view dos_path) {
  const HostName name = drives_.resolve(dos_path);
  if (name.kind == HostName::Kind::null_device) return std::make_unique<NullOutput>();
  if (name.kind == HostName::Kind::console) return outputFileFromDescriptor(STDOUT_FILENO, false);
  if (name.is_directory) raiseFailure(ErrorCode::path_file_access_error);
  if (struct stat st{};
      name.exists && stat(name.path.c_str(), &st) == 0 && isReadOnly(name.path, st)) {
    raiseFailure(ErrorCode::path_file_access_error);
  }
  try {
    posix::Fd file = posix::openFile(name.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return outputFileFromDescriptor(file.release(), true);
  } catch (const posix::SystemError& error) {
    raiseHostFailure(error, ErrorCode::path_not_found);
  }
}

void PosixFileSystem::remove(std::string_view dos_path) {
  HostName name;
  try {
    name = drives_.resolve(dos_path);
  } catch (const Failure& failure) {
    // A delete in a folder that is not there finds no file.
    if (failure.code() == ErrorCode::path_not_found) raiseFailure(ErrorCode::file_not_found);
    throw;
  }
  if (name.kind != HostName::Kind::file || !name.exists || name.is_directory) {
    raiseFailure(ErrorCode::file_not_found);
  }
  if (struct stat st{};
      lstat(name.path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && isReadOnly(name.path, st)) {
    raiseFailure(ErrorCode::path_file_access_error);
  }
  try {
    posix::removeName(name.path.c_str());
  } catch (const posix::SystemError& error) {
    // A file gone from under us, or a folder gone on its path, is not found.
    if (error.errorNumber() == ENOTDIR) raiseFailure(ErrorCode::file_not_found, error);
    raiseHostFailure(error);
  }
}

std::string PosixFileSystem::hostPathHint(std::string_view dos_path) const {
  return rotela::hostPathHint(drives_, dos_path);
}

}  // namespace rotela
