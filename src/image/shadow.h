// A sparse raw copy of a FAT file system in a private file, holding only what
// a run needs: the reserved sectors, both FATs, every directory (so that
// fsck.fat checks the whole structure) and the files the run reads. mtools
// and the rotation work on it; afterwards it tells which of the volume's
// bytes changed, and what they held before.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "image/block_device.h"
#include "image/fat_layout.h"
#include "posix/file_descriptor.h"

namespace rotela::image {

/// Bytes to write at `offset` of the volume; `old_bytes` holds what was there
/// when the volume was in use there, and is empty where it was free.
struct Patch {
  std::uint64_t offset = 0;
  std::string bytes;
  std::string old_bytes;
};

class Shadow {
 public:
  /// Reads the metadata and every directory of the FAT file system of
  /// `volume_bytes` at `volume_offset` of `disk` into a new file in memory,
  /// or, where the host has none, in the private folder open as `folder_fd`.
  /// Raises a refusal (naming `label`).
  Shadow(BlockDevice& disk, std::uint64_t volume_offset, std::uint64_t volume_bytes, int folder_fd,
         std::string label);

  /// The shadow file, a raw FAT file system.
  [[nodiscard]] int fd() const { return file_.get(); }

  /// Reads in every file at each of `paths` (name components below the root):
  /// every entry that answers to each name, by its short or its long name, so
  /// that whichever of them a reader takes is there.
  void fetch(const std::vector<std::vector<std::string>>& paths);

  /// The bytes of each file at `path` as the shadow holds them now.
  [[nodiscard]] std::vector<std::string> fileBytes(const std::vector<std::string>& path) const;

  /// What differs now from the volume, which nothing changes while the image
  /// is held: the metadata sectors, the clusters that were read, and the
  /// clusters that the new FAT takes that were free.
  /// Raises a refusal when a cluster in use that was not read has changed
  /// its place in a chain (nothing of it could be written back safely).
  [[nodiscard]] std::vector<Patch> patches() const;

 private:
  using Visit = std::function<void(const DirectoryEntry&)>;
  void readDirectories();
  void readChain(std::uint32_t first);
  // The chain from `first` in the FAT as it was (the run's changes are not followed).
  [[nodiscard]] std::vector<std::uint32_t> chain(std::uint32_t first) const;
  // The bytes of the FAT block of the entries from `first` on, and what they held.
  [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> fatBlock(std::uint32_t first) const;
  [[nodiscard]] std::string oldFatBlock(std::uint32_t first) const;
  // Calls `visit` for every entry at `path`.
  void walk(const std::vector<std::string>& path, const Visit& visit) const;
  [[nodiscard]] std::string shadowBytes(std::uint64_t offset, std::size_t length) const;
  void writeShadow(std::string_view bytes, std::uint64_t offset);
  // The same into `bytes`, whose room is used again.
  void readShadow(std::uint64_t offset, std::size_t length, std::string& bytes) const;

  BlockDevice& disk_;
  std::uint64_t volume_offset_;
  std::string label_;
  FatLayout layout_;
  posix::FileDescriptor file_;
  std::string kept_in_ = "in memory";                        // where the shadow is, for messages
  std::map<std::uint32_t, std::string> clusters_;            // each cluster read, as it was
  mutable std::map<std::uint32_t, std::string> fat_blocks_;  // the old FAT, by first entry
  std::map<std::uint32_t, std::vector<DirectoryEntry>>
      directories_;  // by first cluster; 0 the root
};

}  // namespace rotela::image
