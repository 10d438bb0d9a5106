// A command's work on the drive that holds its archive, with the guarantees of
// a rotation: on an image drive through its staging and write-back, and an
// edit holding the drive lock that a run takes, so that neither loses the
// other's change.
#pragma once

#include <functional>
#include <string>

#include "dos/dos_drives.h"

namespace rotela::logo {

/// The drives as a command sees them: inside a session on an image drive,
/// the image's letter (and a logo drive copied for it) on its staged folder.
[[nodiscard]] dos::DosDrives sessionDrives();

/// Whether the current drive's DOSDRIVE_x names a disk image.
[[nodiscard]] bool currentDriveIsImage();

/// Runs `edit` for the archive that `argument` names (a DOS path, a host path,
/// or empty for the drive's own): staged out of an image drive and written
/// back, and with the current drive's lock held. `on_image` tells `edit` that
/// the drive is an image. Gives the exit status.
[[nodiscard]] int editOnDrive(const std::string& argument,
                              const std::function<int(bool on_image)>& edit);

/// Runs `read` for files of the drive (`on_drive`) under the logo directory
/// `logo_dir`, staged out of an image drive; without `on_drive` just runs it.
[[nodiscard]] int readOnDrive(bool on_drive, const std::string& logo_dir,
                              const std::function<int()>& read);

}  // namespace rotela::logo
