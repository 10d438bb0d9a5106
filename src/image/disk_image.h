// One disk image held for a run: checked, locked, its FAT file system found
// and copied, as far as the run needs it, into a private shadow that mtools
// works on; what the run changed goes back in place under a rollback journal.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/beside.h"
#include "image/block_device.h"
#include "image/container_format.h"
#include "image/fat_volume.h"
#include "image/journal.h"
#include "image/mtools.h"
#include "image/private_folder.h"
#include "image/shadow.h"
#include "image/staging.h"
#include "posix/file_descriptor.h"
#include "posix/files.h"

namespace rotela::image {

class DiskImage {
 public:
  /// What the image is opened for.
  enum class Use {
    rotate,  ///< to be changed: it must be writable, not in use, and clean
    read,    ///< only to be read: none of those checks, nothing is written
  };

  /// Opens the image at `path` and waits (up to `lock_wait`) for the runs
  /// that hold it. Rolls back, saying so on standard error (as `program`),
  /// the write-back of a run that died. Refuses, with a refusal, one in a
  /// container that cannot be used so, one without a FAT file system (or
  /// without `partition`), and, to rotate, one that is read-only or in use.
  /// To rotate, starts the check that it is clean, whose verdict
  /// awaitCheck gives.
  DiskImage(std::string path, std::optional<int> partition, Use use,
            std::chrono::milliseconds lock_wait, std::string_view program);
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  /// Reads into the shadow the run's `files` (each name matched by the short
  /// or the long name without regard to case) and the root's files named like
  /// the members of its ZIP archive. The staging may copy out only these:
  /// anything else reads as zeros.
  void fetch(const RunFiles& files);

  /// Waits for the check begun by the constructor (none to read), which
  /// runs while fetch and the staging read the shadow, and the rotation
  /// works on their copies; raises a refusal when it finds the image not
  /// clean. Nothing of the rotation may be shown before.
  void awaitCheck();

  /// The file system to stage from: the shadow.
  [[nodiscard]] const FatTools& volume() const { return *volume_; }

  /// Applies `changes` to the shadow, checks it with fsck.fat (while the
  /// journal is made), and writes the bytes that differ into the image in
  /// place under that journal; nothing when there are none. Calls
  /// `first_verdict` (which raises the first check's refusal) before the
  /// shadow changes when that check reads the shadow, and else before the
  /// journal, and before any other refusal of its own. Raises a refusal,
  /// leaving the image as it was.
  void writeBack(const std::vector<Change>& changes, const std::function<void()>& first_verdict);

 private:
  // Opens the image (read-write when `writable`) and refuses one that cannot be so used.
  void openImage(bool writable, bool journalled);
  // Reaches the disk in its container, rolls back a journal, finds the FAT
  // file system and makes the shadow of it; to rotate, starts its check.
  // With `remove_left`, the private folders that killed runs left go first.
  void openVolume(std::optional<int> partition, Use use, bool writable, bool journalled,
                  std::string_view program, bool remove_left);
  void rollBackIfJournalled(std::string_view program);
  void rollBack(const std::vector<JournalRecord>& records);
  [[nodiscard]] JournalIdentity identity() const;
  void refuseIfChanged() const;
  void putInPlace(const std::vector<Patch>& patches, std::unique_ptr<FatCheck> check);

  std::string path_;       // as the setting names it, for messages
  std::string real_path_;  // the file itself, links followed
  std::string journal_;
  posix::FileDescriptor image_;
  struct stat opened_ {};
  ContainerLayout layout_;
  std::optional<PrivateFolder> folder_;
  std::unique_ptr<BlockDevice> disk_;
  FatVolume where_;
  std::shared_ptr<Shadow> shadow_;
  std::optional<FatTools> volume_;
  std::unique_ptr<FatCheck> check_;         // the first check, until its verdict is had
  bool check_reads_image_ = false;          // and not the shadow
  std::optional<WorkBeside> shadow_going_;  // the shadow let go once checked
};

}  // namespace rotela::image
