// A logo archive on another drive, a folder, beside an image drive: the run
// changes a copy of it, which takes the archive's place only once the image
// has taken the run's changes, so that a refused write-back moves no comment on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_drives.h"
#include "posix/files.h"

namespace rotela::image {

class OtherDriveArchive {
 public:
  /// For `logo_dir` (normalised, code page 437) given from the root of a drive
  /// other than `current_drive`, that has a folder and an RLE.ZIP there: copies
  /// the archive into `private_folder`, below a folder that plays that drive
  /// for the run. Nothing otherwise. Raises a refusal when the copy cannot
  /// be made whole.
  OtherDriveArchive(std::string_view logo_dir, char current_drive,
                    const std::string& private_folder);
  OtherDriveArchive(const OtherDriveArchive&) = delete;
  OtherDriveArchive& operator=(const OtherDriveArchive&) = delete;

  /// The drive and the folder that plays it for the run; none when nothing was copied.
  [[nodiscard]] const std::optional<dos::DriveOverride>& drive() const { return drive_; }

  /// Puts the copy in place of the archive when the run changed it. Raises
  /// a refusal, leaving the archive as it was, when the archive changed
  /// meanwhile or the copy cannot be put in place.
  void putBack() const;

 private:
  std::optional<dos::DriveOverride> drive_;
  std::string shown_;  // the archive's DOS path, for messages
  std::optional<dos::HostName> archive_;
  std::string copy_;
  struct stat original_ {};
  struct stat copied_ {};
};

}  // namespace rotela::image
