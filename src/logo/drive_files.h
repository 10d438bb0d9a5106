// The Windows files of the DOS drive that rotela works on, found with the same
// settings (DOSDRIVE, DOSDRIVE_C, ...) as rotela itself.
#pragma once

#include <string>
#include <string_view>

namespace rotela::logo {

struct DriveFile {
  std::string dos_path;   ///< as messages show it ("\windows\win.com")
  std::string host_path;  ///< where it is on the host
  bool exists = false;
};

/// Where `dos_path` leads on the current drive; raises LogoError when the drive
/// or a folder on the way is missing.
[[nodiscard]] DriveFile driveFile(std::string_view dos_path);

inline constexpr std::string_view kWinCom = "\\windows\\win.com";
inline constexpr std::string_view kWinCnf = "\\windows\\system\\win.cnf";
inline constexpr std::string_view kVgaLogo = "\\windows\\system\\vgalogo.lgo";
inline constexpr std::string_view kDefaultArchive = "\\windows\\rle\\rle.zip";
/// What the joined WIN.COM may take: one 64 KB segment less the program prefix.
inline constexpr std::size_t kMaxWinComBytes = 65280;

}  // namespace rotela::logo
