// FAT disk images for the tests, made with Debian's tools: mkfs.fat, sfdisk
// and mcopy; and what is in them, read back with mtools and fsck.fat.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace rotela::test {

enum class ImageLayout {
  floppy,       ///< a 1.44 MB FAT12 floppy
  partitioned,  ///< a 100 MB disk, FAT16 in partitions 1 and 2, the drive in 2
  fat32,        ///< a FAT32 superfloppy
  fixed_vhd,    ///< a FAT16 superfloppy with a fixed VHD's footer
};

/// A ZIP archive of `members` (name, bytes), made by Info-ZIP's zip.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& members);

/// The layout's name, for test names and messages.
const char* layoutName(ImageLayout layout);
inline void PrintTo(ImageLayout layout, std::ostream* out) { *out << layoutName(layout); }

/// A disk image `win31.img` in a folder of its own.
class FatImage {
 public:
  /// Makes the image and puts `files` (path below the root, "/" between; bytes)
  /// into its drive's file system.
  FatImage(ImageLayout layout, const std::map<std::string, std::string>& files);

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& folder() const { return dir_.path(); }
  /// The partition that plays the drive, as DOSDRIVE_C_PARTITION takes it; empty for none.
  [[nodiscard]] std::string partition() const;
  /// The environment of a run on this drive.
  [[nodiscard]] std::map<std::string, std::string> env() const;

  /// Every file of the drive's file system with its bytes, and every folder
  /// (with an empty value), by path below the root.
  [[nodiscard]] std::map<std::string, std::string> files() const;
  /// One file's bytes; std::nullopt when it is not there.
  [[nodiscard]] std::optional<std::string> file(const std::string& path) const;
  /// Runs an mtools command (argv[0] "mattrib" etc.) on the drive's file system,
  /// with "-i IMAGE" put in; its exit status.
  int mtools(std::vector<std::string> argv) const;
  /// Whether `fsck.fat -n` finds the drive's file system clean.
  [[nodiscard]] testing::AssertionResult clean() const;
  /// The whole image file's bytes.
  [[nodiscard]] std::string bytes() const;

 private:
  [[nodiscard]] std::string mtoolsImage() const;

  TempDir dir_;
  std::string path_;
  ImageLayout layout_;
  std::uint64_t offset_bytes_ = 0;
  std::uint64_t size_bytes_ = 0;
};

}  // namespace rotela::test
