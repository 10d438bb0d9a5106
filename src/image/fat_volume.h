// Where the FAT file system lies in a raw disk: at its start (a floppy or a
// "superfloppy"), or in a partition of its MBR.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rotela::image {

struct FatVolume {
  std::uint64_t offset_bytes = 0;  ///< where its boot sector lies in the disk
  std::uint64_t size_bytes = 0;    ///< the bytes it spans: its partition, else the disk
  int partition = 0;               ///< its MBR partition, 1 to 4; 0 for none
};

/// Reads `length` bytes at `offset` of the disk; fewer where the disk ends.
using ReadDisk = std::function<std::string(std::uint64_t offset, std::size_t length)>;

/// Whether a 512-byte sector is the boot sector of a FAT12, FAT16 or FAT32
/// file system: a jump, a sane BIOS parameter block and the 55 AA mark.
[[nodiscard]] bool isFatBootSector(std::string_view sector);

/// The FAT file system of a disk of `disk_bytes`: with `partition` (1 to 4)
/// that partition, which must be there and hold one; without, the one at the
/// start, else the first partition that holds one. Raises a refusal, naming
/// `image_path`, when there is none.
[[nodiscard]] FatVolume findFatVolume(const ReadDisk& read, std::uint64_t disk_bytes,
                                      std::optional<int> partition, std::string_view image_path);

/// The partition setting's value ("2"), or nothing when unset; raises
/// a refusal for anything but a number 1 to 4.
[[nodiscard]] std::optional<int> parsePartitionSetting(const char* value,
                                                       std::string_view setting_name);

}  // namespace rotela::image
