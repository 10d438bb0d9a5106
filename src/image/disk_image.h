// One disk image held for a run: checked, claimed, its FAT file system found.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "image/fat_volume.h"
#include "image/mtools.h"
#include "image/staging.h"
#include "posix/file_descriptor.h"

namespace rotela::image {

class DiskImage {
 public:
  /// What the image is opened for.
  enum class Use {
    rotate,  ///< to be changed: it must be writable, not in use, and clean
    read,    ///< only to be read: none of those checks, nothing is written
  };

  /// Opens the image at `path` and refuses, with ImageError, one of a
  /// container that cannot be changed in place or without a FAT file system
  /// (or without `partition`); to rotate, also one that is read-only, in use
  /// or not clean.
  DiskImage(std::string path, std::optional<int> partition, Use use = Use::rotate);
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  /// The file system to stage from.
  [[nodiscard]] const FatTools& volume() const { return *volume_; }

  /// Puts `changes` into a new image beside the old one, checks it and
  /// renames it over the old one; nothing when there are none. Raises
  /// ImageError, leaving the old image as it was and no new one behind.
  void writeBack(const std::vector<Change>& changes);

 private:
  void apply(const FatTools& target, const std::vector<Change>& changes) const;
  // Raises ImageError when the image is no longer the file that was opened.
  void refuseIfChanged() const;

  std::string path_;       // as the setting names it, for messages
  std::string real_path_;  // the file itself, links followed
  FileDescriptor image_;
  FileDescriptor scratch_;  // a partition's own copy, to check and change
  int fd_ = -1;             // their numbers; -1 for none
  int scratch_fd_ = -1;
  struct stat opened_ {};
  FatVolume where_;
  std::optional<FatTools> volume_;
};

}  // namespace rotela::image
