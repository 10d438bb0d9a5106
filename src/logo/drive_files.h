// The Windows files of the DOS drive that rotela works on, and the archive a
// command names, found with the same settings (DOSDRIVE, DOSDRIVE_C, ...) as
// rotela itself.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos_drives.h"
#include "layout/drive_layout.h"

namespace rotela::logo {

struct DriveFile {
  std::string dos_path;   ///< as messages show it ("C:\windows\win.com")
  std::string host_path;  ///< where it is on the host
  bool exists = false;
  dos::HostName host;  ///< resolved beneath the drive: opens never leave it
};

/// Where `dos_path` leads on the current drive; raises a refusal when the drive
/// or a folder on the way is missing.
[[nodiscard]] DriveFile driveFile(std::string_view dos_path);

/// An archive as a command names it: by a DOS path on a drive, or by a host path.
struct ArchivePlace {
  dos::HostName host;  ///< a DOS path's beneath its drive; a host path's as given
  std::string shown;  ///< as messages name it
  bool exists = false;
  /// For a DOS path on the current drive, its folder as rotela's logo
  /// directory ("\WINDOWS\RLE\"); empty otherwise.
  std::string logo_dir;
};

/// Whether `argument` is a DOS path ("\WINDOWS\RLE\RLE.ZIP", "C:\LOGOS\RLE.ZIP",
/// "C:RLE.ZIP"), not a host one.
[[nodiscard]] bool isDosPath(std::string_view argument);

/// The archive that `argument` (UTF-8, as given) names; the drive's
/// \windows\rle\rle.zip when it is empty. With `make_folders`, the folders on
/// the way that are missing are made. Raises a refusal when a folder on the
/// way is missing (and not made) or the path leaves its drive.
[[nodiscard]] ArchivePlace archivePlace(const std::string& argument, bool make_folders);

/// The archive that an edit changes: archivePlace with folders made, but on an
/// image drive (`on_image`) only an RLE.ZIP in a folder the image has, as its
/// staging holds no other.
[[nodiscard]] ArchivePlace archivePlaceForEdit(const std::string& argument, bool on_image);

/// The logo directory, as rotela's staging of an image drive takes it, of the
/// archive that `argument` names: its folder for a DOS path on the current
/// drive, else the default.
[[nodiscard]] std::string logoDirOfArchive(const std::string& argument);

inline constexpr std::string_view kWinCom = layout::kWinComPath;
inline constexpr std::string_view kWinCnf = layout::kWinCnfPath;
inline constexpr std::string_view kVgaLogo = layout::kLogoCodePath;
/// \windows\rle\rle.zip; made when asked, since memory that runs out before
/// main could not be told.
[[nodiscard]] inline std::string defaultArchive() {
  return std::string(layout::kDefaultLogoDir) + std::string(layout::kArchiveFile);
}

}  // namespace rotela::logo
