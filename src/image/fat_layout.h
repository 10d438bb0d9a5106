// The layout of a FAT file system as its boot sector gives it, its FAT
// entries and its directory entries: what the write-back must know to tell
// the bytes that a run can change from those that it cannot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rotela::image {

enum class FatType { fat12, fat16, fat32 };

/// Byte offsets are from the file system's boot sector.
struct FatLayout {
  FatType type = FatType::fat12;
  std::uint32_t sector_bytes = 512;
  std::uint32_t cluster_bytes = 512;
  std::uint64_t fat_offset = 0;  ///< the first FAT
  std::uint64_t fat_bytes = 0;   ///< one FAT
  std::uint32_t fats = 2;
  std::uint64_t root_offset = 0;  ///< FAT12/16: the fixed root directory
  std::uint64_t root_bytes = 0;
  std::uint32_t root_cluster = 0;  ///< FAT32: the root directory's first cluster
  std::uint64_t data_offset = 0;   ///< cluster 2; everything before it is metadata
  std::uint32_t clusters = 0;      ///< data clusters, numbered 2 to clusters + 1
  std::uint64_t volume_bytes = 0;

  [[nodiscard]] std::uint64_t clusterOffset(std::uint32_t cluster) const {
    return data_offset + std::uint64_t{cluster - 2} * cluster_bytes;
  }
  [[nodiscard]] bool isCluster(std::uint32_t value) const {
    return value >= 2 && value < clusters + 2;
  }
  /// The bits of one FAT entry: 12, 16 or 32.
  [[nodiscard]] std::uint64_t entryBits() const {
    return type == FatType::fat12 ? 12 : type == FatType::fat16 ? 16 : 32;
  }
};

/// The layout that `boot_sector` describes; raises a refusal (naming
/// `label`) for one that describes no usable FAT file system.
[[nodiscard]] FatLayout readFatLayout(std::string_view boot_sector, const std::string& label);

/// The entry of `cluster` in `fat` (one whole FAT's bytes): 0 for free, the
/// next cluster, or a value past the last cluster for the end or a bad one.
[[nodiscard]] std::uint32_t fatEntry(const FatLayout& layout, std::string_view fat,
                                     std::uint32_t cluster);

/// One entry of a directory: a file or a folder ("." and ".." left out).
struct DirectoryEntry {
  std::string short_name;  ///< "WIN.COM", as UTF-8
  std::string long_name;   ///< its long name as UTF-8; empty for none
  bool is_directory = false;
  std::uint32_t first_cluster = 0;
  std::uint32_t size_bytes = 0;

  /// Whether DOS or a long-name reader could take `name` for this entry.
  [[nodiscard]] bool answersTo(std::string_view name) const;
};

/// The entries of a directory's bytes, up to its end mark.
[[nodiscard]] std::vector<DirectoryEntry> parseDirectory(std::string_view bytes, FatType type);

}  // namespace rotela::image
