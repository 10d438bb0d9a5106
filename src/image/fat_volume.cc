/*
 * Finds the byte range of a FAT file system in a raw disk, reading sectors through the caller's
 * ReadDisk function. The first sector decides the path: a FAT boot sector there means the whole
 * disk, otherwise its boot mark lets it be read as an MBR whose four entries are tried by number.
 * A partition counts once its own first sector passes the same boot sector test. What cannot be
 * used ends in a posix::Refusal, so a returned volume lies within the disk.
 */
#include "image/fat_volume.h"

#include <array>

#include "posix/refusal.h"

namespace rotela::image {
namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kPartitionTable = 446;

unsigned byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// Works from the highest byte down: the bytes 00 02 give 0x02, then 0x0200, which is 512. The
// caller must know that `bytes` reaches `at + length`, and four bytes are the most that fit.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = length - 1; i >= 0; --i) value = value << 8 | byteAt(bytes, at + i);
  return value;
}

// Subtracting one flips the lowest set bit and those below it: 512 & 511 is 0, but 768 & 767 is
// 512. Zero would pass that test, so it is ruled out first.
bool powerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// An MBR carries the same mark, so this alone does not tell a FAT boot sector. The size comes
// first because a read at the disk's end may be short.
bool hasBootMark(std::string_view sector) {
  return sector.size() >= kSectorBytes && byteAt(sector, 510) == 0x55 &&
         byteAt(sector, 511) == 0xAA;
}

struct PartitionEntry {
  unsigned type = 0;
  std::uint64_t first_sector = 0;
  std::uint64_t sectors = 0;
};

// The four 16-byte entries end at 510, just before the boot mark. Entry 2 starts at 462, with its
// type at 466, first sector at 470 and sector count at 474.
std::array<PartitionEntry, 4> partitionTable(std::string_view mbr) {
  std::array<PartitionEntry, 4> entries{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = kPartitionTable + 16 * i;
    entries[i] = {byteAt(mbr, at + 4), littleEndian(mbr, at + 8, 4), littleEndian(mbr, at + 12, 4)};
  }
  return entries;
}

bool isExtended(unsigned type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// The bytes that the file system spans, by its boot sector.
std::uint64_t fileSystemBytes(std::string_view sector) {
  // A 16-bit count of 0 means that the 32-bit one holds the total; 2880 sectors of 512 bytes give
  // 1474560.
  const std::uint64_t small_total = littleEndian(sector, 19, 2);
  const std::uint64_t total = small_total != 0 ? small_total : littleEndian(sector, 32, 4);
  return total * littleEndian(sector, 11, 2);
}

[[noreturn]] void truncated(const std::string& what, std::uint64_t needed, std::uint64_t has) {
  throw posix::Refusal(what + " is truncated: its FAT file system spans " + std::to_string(needed) +
                       " bytes, but only " + std::to_string(has) + " are there");
}

}  // namespace

bool isFatBootSector(std::string_view sector) {
  // Passing this also guarantees the 512 bytes that the fixed offsets below read.
  if (!hasBootMark(sector)) return false;
  const unsigned jump = byteAt(sector, 0);
  if (jump != 0xEB && jump != 0xE9) return false;
  const std::uint32_t bytes_per_sector = littleEndian(sector, 11, 2);
  const std::uint32_t sectors_per_cluster = byteAt(sector, 13);
  const std::uint32_t reserved = littleEndian(sector, 14, 2);
  const std::uint32_t fats = byteAt(sector, 16);
  const std::uint32_t small_total = littleEndian(sector, 19, 2);
  const std::uint32_t large_total = littleEndian(sector, 32, 4);
  return powerOfTwo(bytes_per_sector) && bytes_per_sector >= 512 && bytes_per_sector <= 4096 &&
         powerOfTwo(sectors_per_cluster) && reserved >= 1 && fats >= 1 && fats <= 4 &&
         (small_total != 0 || large_total != 0);
}

FatVolume findFatVolume(const ReadDisk& read, std::uint64_t disk_bytes,
                        std::optional<int> partition, std::string_view image_path) {
  const std::string path(image_path);
  const std::string first = read(0, kSectorBytes);
  if (!partition && isFatBootSector(first)) {
    if (fileSystemBytes(first) > disk_bytes) truncated(path, fileSystemBytes(first), disk_bytes);
    return {0, disk_bytes, 0};
  }
  if (partition && isFatBootSector(first)) {
    throw posix::Refusal(path +
                         " has no partition table: its FAT file system starts at its first "
                         "sector, so leave the partition setting unset");
  }
  if (!hasBootMark(first)) {
    throw posix::Refusal(path +
                         " holds no FAT file system: neither a FAT boot sector nor an MBR "
                         "partition table at its start");
  }
  const auto entries = partitionTable(first);
  // Gives nothing for an entry that is no candidate, but raises for a truncated one, which ends
  // the search instead of moving on to the next partition.
  const auto volumeIn = [&](int number) -> std::optional<FatVolume> {
    const PartitionEntry& entry = entries[number - 1];
    if (entry.type == 0 || isExtended(entry.type) || entry.sectors == 0) return std::nullopt;
    // The table counts in 512-byte sectors, whatever sector size the file system declares: first
    // sector 63 lies at byte 32256.
    const std::uint64_t offset = entry.first_sector * kSectorBytes;
    const std::uint64_t size = entry.sectors * kSectorBytes;
    if (offset + kSectorBytes > disk_bytes || !isFatBootSector(read(offset, kSectorBytes))) {
      return std::nullopt;
    }
    // A table that runs past the end of the file describes a truncated image.
    const std::string what = "partition " + std::to_string(number) + " of " + path;
    if (offset + size > disk_bytes) truncated(what, size, disk_bytes - offset);
    return FatVolume{offset, size, number};
  };
  if (partition) {
    const PartitionEntry& entry = entries[*partition - 1];
    // An empty entry gets its own message; an extended or non-FAT partition falls through to the
    // refusal below.
    if (entry.type == 0 || entry.sectors == 0) {
      throw posix::Refusal(path + " has no partition " + std::to_string(*partition) +
                           " in its MBR partition table");
    }
    if (auto volume = volumeIn(*partition)) return *volume;
    throw posix::Refusal("partition " + std::to_string(*partition) + " of " + path +
                         " holds no FAT file system");
  }
  for (int number = 1; number <= 4; ++number) {
    if (auto volume = volumeIn(number)) return *volume;
  }
  throw posix::Refusal(path + " holds no FAT file system in any of its primary partitions");
}

std::optional<int> parsePartitionSetting(const char* value, std::string_view setting_name) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  const std::string_view text(value);
  // One character from '1' to '4' is the whole grammar, so "0", "12" and " 2" are refused.
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') return text[0] - '0';
  throw posix::Refusal(std::string(setting_name) + "=" + std::string(text) +
                       ": a partition is a number from 1 to 4 (the primary partitions of an MBR)");
}

}  // namespace rotela::image
