/*
 * Presents a stretch of an open file as a disk of its own. Reads and writes are checked against
 * the disk's size and then shifted by data_offset_ to their place in the file. A SystemError from
 * those calls becomes a posix::Refusal that names the label. The descriptor is not closed here, so
 * it must stay open as long as the disk is used.
 */
#include "image/block_device.h"

#include <cerrno>

#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"
#include "posix/system_error.h"

namespace rotela::image {
namespace {

class RawDisk final : public BlockDevice {
 public:
  RawDisk(int fd, std::uint64_t data_offset, std::uint64_t disk_bytes, std::string label)
      : fd_(fd), data_offset_(data_offset), disk_bytes_(disk_bytes), label_(std::move(label)) {}

  [[nodiscard]] std::uint64_t sizeBytes() const override { return disk_bytes_; }

  void read(std::uint64_t offset, char* buffer, std::size_t length) override {
    std::size_t got = 0;
    try {
      // Past the end nothing is read and got stays 0, so the refusal below covers this and a short
      // read alike: 512 bytes at 768 of a 1024-byte disk are refused.
      if (offset + length <= disk_bytes_)
        got = posix::readAt(fd_, buffer, length, data_offset_ + offset);
    } catch (const posix::SystemError& error) {
      throw posix::Refusal("cannot read " + label_ + ": " + error.what());
    }
    if (got != length) throw posix::Refusal("cannot read " + label_ + ": it ends too soon");
  }

  void write(std::uint64_t offset, std::string_view bytes) override {
    // Checked before any byte is written, so a refused write changes nothing.
    if (offset + bytes.size() > disk_bytes_)
      throw posix::Refusal("cannot write past the end of " + label_);
    try {
      posix::writeAt(fd_, bytes, data_offset_ + offset);
    } catch (const posix::SystemError& error) {
      throw posix::Refusal("cannot write " + label_ + ": " + fullOrWhat(error));
    }
  }

  void flush() override {
    if (!posix::syncFile(fd_)) {
      throw posix::Refusal("cannot write " + label_ + ": " +
                           fullOrWhat(posix::SystemError("fsync", errno)));
    }
  }

 private:
  // Shared by write and flush, since a lack of space may show only when the data is synced.
  static std::string fullOrWhat(const posix::SystemError& error) {
    const int number = error.errorNumber();
    return number == ENOSPC || number == EFBIG || number == EDQUOT ? "the disk is full"
                                                                   : error.what();
  }

  int fd_;
  std::uint64_t data_offset_;
  std::uint64_t disk_bytes_;
  std::string label_;
};

}  // namespace

std::unique_ptr<BlockDevice> rawDisk(int fd, std::uint64_t data_offset, std::uint64_t disk_bytes,
                                     std::string label) {
  return std::make_unique<RawDisk>(fd, data_offset, disk_bytes, std::move(label));
}

}  // namespace rotela::image
