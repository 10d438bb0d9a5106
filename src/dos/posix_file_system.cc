/*
 * Carries out DOS file calls on host descriptors. A path is first resolved through drives_, then
 * the kind of the result picks the stream: an empty one for the null device, standard input or
 * output for the console, or a descriptor opened by the host_file functions. Read and write faults
 * come out as DOS error codes, and the owned flag decides whether a stream closes its descriptor.
 */
#include "dos/posix_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/host_path_hint.h"

namespace rotela {
namespace {

class DescriptorInput final : public InputFile {
 public:
  DescriptorInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorInput() override {
    if (owned_) ::close(fd_);
  }
  std::size_t read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) raiseFailure(ErrorCode::device_io_error);
    }
  }

 private:
  int fd_;
  bool owned_;
};

// The destructor drops a failure of the closing, so a caller that must know of one calls close()
// first.
class DescriptorOutput final : public OutputFile {
 public:
  DescriptorOutput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorOutput() override {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  void write(std::string_view bytes) override { writeAll(fd_, bytes); }
  void close() override {
    if (!owned_ || fd_ < 0) return;
    const int fd = fd_;
    // Cleared before the close, so that neither a second call nor the destructor closes a number
    // that may by then belong to another file.
    fd_ = -1;
    // On Linux the descriptor is gone even after EINTR, so that is no failure and the close is not
    // repeated.
    if (::close(fd) != 0 && errno != EINTR) raiseFailure(errorFromErrno(errno));
  }

 private:
  int fd_;
  bool owned_;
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
  // A write may take only a part: when 4 of 10 bytes are taken, the next turn offers the last 6.
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      raiseFailure(errorFromErrno(errno) == ErrorCode::disk_full ? ErrorCode::disk_full
                                                                 : ErrorCode::device_io_error);
    }
    // Nothing taken and no error could repeat for ever, so it counts as a full disk.
    if (put == 0) raiseFailure(ErrorCode::disk_full);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// On false, a first part of the bytes may already be written.
bool writeIgnoringFailure(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::unique_ptr<InputFile> inputFileFromDescriptor(int fd, bool owned) {
  return std::make_unique<DescriptorInput>(fd, owned);
}

std::unique_ptr<OutputFile> outputFileFromDescriptor(int fd, bool owned) {
  return std::make_unique<DescriptorOutput>(fd, owned);
}

std::unique_ptr<InputFile> PosixFileSystem::openForReading(std::string_view dos_path) {
  return openResolvedForReading(drives_.resolve(dos_path));
}

std::unique_ptr<InputFile> openResolvedForReading(const HostName& name) {
  if (name.kind == HostName::Kind::null_device) return std::make_unique<NullInput>();
  if (name.kind == HostName::Kind::console) return inputFileFromDescriptor(STDIN_FILENO, false);
  // release() gives up the descriptor, so the stream alone closes it.
  return inputFileFromDescriptor(openExisting(name, O_RDONLY).release(), true);
}

std::unique_ptr<OutputFile> PosixFileSystem::openForWriting(std::string_view dos_path) {
  const HostName name = drives_.resolve(dos_path);
  if (name.kind == HostName::Kind::null_device) return std::make_unique<NullOutput>();
  if (name.kind == HostName::Kind::console) return outputFileFromDescriptor(STDOUT_FILENO, false);
  return outputFileFromDescriptor(rotela::openForWriting(name, false).release(), true);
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
  // A device resolves as existing but has no entry to delete.
  if (name.kind != HostName::Kind::file) raiseFailure(ErrorCode::file_not_found);
  removeEntry(name);
}

std::string PosixFileSystem::hostPathHint(std::string_view dos_path) const {
  return rotela::hostPathHint(drives_, dos_path);
}

}  // namespace rotela
