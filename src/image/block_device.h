// The disk inside an image file, read and written by offset: straight in the
// file for the raw kinds, through qemu-nbd and libnbd for the containers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace rotela::image {

class BlockDevice {
 public:
  virtual ~BlockDevice() = default;
  /// The disk's size in bytes.
  [[nodiscard]] virtual std::uint64_t sizeBytes() const = 0;
  /// Reads `length` bytes at `offset`, all of them; raises a refusal.
  virtual void read(std::uint64_t offset, char* buffer, std::size_t length) = 0;
  /// Writes `bytes` at `offset`; raises a refusal, saying so when the disk is full.
  virtual void write(std::uint64_t offset, std::string_view bytes) = 0;
  /// Puts what was written on stable storage; raises a refusal.
  virtual void flush() = 0;

  /// `length` bytes at `offset`.
  [[nodiscard]] std::string read(std::uint64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    read(offset, bytes.data(), length);
    return bytes;
  }
};

/// The disk of `disk_bytes` that starts at `data_offset` of the file open as
/// `fd` (read-write to be written). `label` names it in messages.
[[nodiscard]] std::unique_ptr<BlockDevice> rawDisk(int fd, std::uint64_t data_offset,
                                                   std::uint64_t disk_bytes, std::string label);

/// The disk of the image file at `path` in QEMU's `format`, served by a
/// qemu-nbd of our own over a socket in the private folder open as
/// `folder_fd`, read-only unless `writable`. The server dies with this
/// program, whatever ends it. Raises a refusal when it cannot be had.
[[nodiscard]] std::unique_ptr<BlockDevice> qemuDisk(const std::string& path,
                                                    std::string_view format, bool writable,
                                                    int folder_fd, std::string label);

}  // namespace rotela::image
