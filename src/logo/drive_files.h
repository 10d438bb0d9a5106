// The Windows files of the DOS drive that rotela works on, found with the same
// settings (DOSDRIVE, DOSDRIVE_C, ...) as rotela itself.
#pragma once

#include <string>
#include <string_view>

#include "layout/drive_layout.h"

namespace rotela::logo {

struct DriveFile {
  std::string dos_path;   ///< as messages show it ("\windows\win.com")
  std::string host_path;  ///< where it is on the host
  bool exists = false;
};

/// Where `dos_path` leads on the current drive; raises LogoError when the drive
/// or a folder on the way is missing.
[[nodiscard]] DriveFile driveFile(std::string_view dos_path);

/// The drive's default archive, \windows\rle\rle.zip.
[[nodiscard]] inline std::string defaultArchive() {
  return std::string(layout::kDefaultLogoDir) + std::string(layout::kArchiveFile);
}
/// What the joined WIN.COM may take: one 64 KB segment less the program prefix.
inline constexpr std::size_t kMaxWinComBytes = 65280;

}  // namespace rotela::logo
