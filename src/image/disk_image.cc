#include "image/disk_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "dos/replacing_file.h"
#include "image/container_format.h"
#include "image/image_copy.h"
#include "image/image_error.h"
#include "image/image_in_use.h"
#include "posix/io.h"
#include "posix/system_error.h"
#include "posix/temporary_file.h"

namespace rotela::image {
namespace {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kTailBytes = 512;

// What the image holds there; less where it ends sooner, none where it cannot be read.
std::string readAt(int fd, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  try {
    bytes.resize(posix::readAt(fd, bytes.data(), length, offset));
  } catch (const posix::SystemError&) {
    bytes.clear();
  }
  return bytes;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file of our own without a name, beside the image where the host allows
// (so that a clone can share its blocks), else in the temporary folder.
FileDescriptor unnamedFileNear(const std::string& folder) {
  try {
    return posix::unnamedTemporaryFile(folder, ".rotela-partition-");
  } catch (const posix::SystemError&) {
    try {
      return posix::unnamedTemporaryFile(posix::temporaryFolder(), ".rotela-partition-");
    } catch (const posix::SystemError& error) {
      throw ImageError(std::string("cannot make a scratch file for the partition: ") +
                       error.what());
    }
  }
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

DiskImage::DiskImage(std::string path, std::optional<int> partition, Use use)
    : path_(std::move(path)) {
  image_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  fd_ = image_.get();
  if (fd_ < 0) throw ImageError("cannot open the image " + path_ + ": " + std::strerror(errno));
  if (fstat(fd_, &opened_) != 0) throw ImageError("cannot read " + path_);
  // A link to the image is followed: the new image goes beside the file itself.
  if (char* real = realpath(path_.c_str(), nullptr)) {
    real_path_ = real;
    std::free(real);
  } else {
    real_path_ = path_;
  }
  // The image is replaced by rename, so both the file and its folder must be writable.
  if (use == Use::rotate && (access(path_.c_str(), W_OK) != 0 || (opened_.st_mode & 0222) == 0)) {
    throw ImageError(path_ +
                     " is read-only, so Rotela leaves it as it is; make it writable "
                     "(chmod u+w) to rotate its logo");
  }
  if (use == Use::rotate && access(folderOf(real_path_).c_str(), W_OK) != 0) {
    throw ImageError("the folder of " + path_ +
                     " is read-only: the new image is made beside "
                     "the old one, so that folder must be writable");
  }
  if (use == Use::rotate) claimImage(fd_, path_);

  const auto size = static_cast<std::uint64_t>(opened_.st_size);
  const std::string head = readAt(fd_, 0, kHeadBytes);
  const std::string tail = size >= kTailBytes ? readAt(fd_, size - kTailBytes, kTailBytes) : "";
  const Container container = classifyContainer(head, tail, size);
  if (const std::string why = refusal(container, path_); !why.empty()) throw ImageError(why);
  const std::uint64_t disk = diskBytes(container, size);
  where_ =
      findFatVolume([&](std::uint64_t at, std::size_t length) { return readAt(fd_, at, length); },
                    disk, partition, path_);
  if (use == Use::read) {
    volume_.emplace(fd_, where_.offset_bytes, path_);
    return;
  }
  if (where_.offset_bytes == 0) {
    volume_.emplace(fd_, 0, path_);
  } else {
    // fsck.fat checks only a whole file, so the partition gets one of its own.
    scratch_ = unnamedFileNear(folderOf(real_path_));
    scratch_fd_ = scratch_.get();
    CopyProgress progress("reading partition " + std::to_string(where_.partition) + " of " + path_,
                          STDERR_FILENO);
    copyRange(fd_, where_.offset_bytes, where_.size_bytes, scratch_fd_, 0,
              "a scratch copy of the partition", &progress);
    volume_.emplace(scratch_fd_, 0,
                    path_ + " (partition " + std::to_string(where_.partition) + ")");
  }
  try {
    volume_->check();
  } catch (const ImageError& error) {
    throw ImageError(std::string(error.what()) +
                     "; repair it first (fsck.fat -a, with the emulator stopped)");
  }
}

void DiskImage::apply(const FatTools& target, const std::vector<Change>& changes) const {
  for (const Change& change : changes) {
    if (change.host_path.empty()) {
      target.remove(change.fat_path);
    } else {
      target.copyIn(change.host_path, change.fat_path);
      target.restoreAttributes(change.fat_path, change.was);
    }
  }
  target.check();
}

void DiskImage::refuseIfChanged() const {
  struct stat now {};
  if (stat(real_path_.c_str(), &now) != 0 || !sameFile(now, opened_)) {
    throw ImageError(path_ +
                     " changed while Rotela ran, so the run's changes were not written "
                     "back: stop the emulator first");
  }
}

void DiskImage::writeBack(const std::vector<Change>& changes) {
  if (changes.empty()) return;
  refuseIfChanged();
  const std::string failed = "; " + path_ + " is left as it was";
  try {
    if (scratch_fd_ >= 0) apply(*volume_, changes);
    ReplacingFile next(hostFileName(real_path_));
    CopyProgress progress("copying " + path_, STDERR_FILENO);
    copyRange(fd_, 0, static_cast<std::uint64_t>(opened_.st_size), next.descriptor(), 0,
              "the new image beside " + path_, &progress);
    if (scratch_fd_ >= 0) {
      copyRange(scratch_fd_, 0, where_.size_bytes, next.descriptor(), where_.offset_bytes,
                "the new image beside " + path_, nullptr);
    } else {
      apply(FatTools(next.descriptor(), 0, "the new image of " + path_), changes);
    }
    // A write while the copy was made would be lost under the new image.
    refuseIfChanged();
    next.commit();
  } catch (const ImageError& error) {
    throw ImageError(error.what() + failed);
  } catch (const Failure& failure) {
    const std::string why = failure.code() == ErrorCode::disk_full
                                ? "the disk is full"
                                : std::string(errorMessage(failure.code()));
    throw ImageError("cannot put the new image in place of " + path_ + ": " + why + failed);
  }
}

}  // namespace rotela::image
