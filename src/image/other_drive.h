// A logo archive on another drive, a folder, beside an image drive: the run
// changes a copy of it, which takes the archive's place only once the image
// has taken the run's changes, so that a refused write-back moves no comment on.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_drives.h"

namespace rotela::image {

class OtherDriveArchive {
 public:
  /// For `logo_dir` (normalised, code page 437) given from the root of a drive
  /// other than `current_drive`, that has a folder and an RLE.ZIP there: copies
  /// the archive into `private_folder` and points that drive's DOSDRIVE_x at
  /// the copy, for this program and its children. Nothing otherwise. Raises
  /// ImageError when the copy cannot be made whole.
  OtherDriveArchive(std::string_view logo_dir, char current_drive,
                    const std::string& private_folder);
  /// Points the drive back at its own folder.
  ~OtherDriveArchive();
  OtherDriveArchive(const OtherDriveArchive&) = delete;
  OtherDriveArchive& operator=(const OtherDriveArchive&) = delete;

  /// Puts the copy in place of the archive when the run changed it. Raises
  /// ImageError, leaving the archive as it was, when the archive changed
  /// meanwhile or the copy cannot be put in place.
  void putBack() const;

 private:
  std::string key_;     // DOSDRIVE_x; empty when nothing was copied
  std::string folder_;  // its own value
  std::string shown_;   // the archive's DOS path, for messages
  std::optional<HostName> archive_;
  std::string copy_;
  struct stat original_ {};
  struct stat copied_ {};
};

}  // namespace rotela::image
