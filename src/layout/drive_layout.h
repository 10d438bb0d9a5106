// Where a Windows 3.1 drive keeps what a rotation uses, written once: the
// rotation's command lines, the image layer's staging and rotela-logo all take
// their paths, names and limits from here.
//
// The paths are DOS paths in the letter case that the DOS program wrote them
// in. The file system does not tell case apart, and the program names some
// files in either case ("temp.$$$" and "TEMP.$$$", "\windows\win.com" and
// "\windows\WIN.COM"): both spellings are kept here, since the command lines
// are part of what the program does, byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rotela::layout {

/// The loader code, the logo display code, WIN.COM and its one-time backup.
inline constexpr std::string_view kWinCnfPath = "\\windows\\system\\win.cnf";
inline constexpr std::string_view kLogoCodePath = "\\windows\\system\\vgalogo.lgo";
inline constexpr std::string_view kWinComPath = "\\windows\\win.com";
inline constexpr std::string_view kBackupPath = "\\windows\\wincom.sav";
/// WIN.COM as the rebuild's COPY names its target.
inline constexpr std::string_view kWinComTarget = "\\windows\\WIN.COM";

/// The logo folder when the command line names none.
inline constexpr std::string_view kDefaultLogoDir = "\\windows\\rle\\";
/// The archive in a logo folder: "rle.zip" where it is listed or read,
/// "RLE" where the archive tools add the ".ZIP" themselves.
inline constexpr std::string_view kArchiveFile = "rle.zip";
inline constexpr std::string_view kArchiveStem = "RLE";

/// The scratch file in the current directory: the listing writes it as
/// "temp.$$$", and the finish makes and removes it as "TEMP.$$$".
inline constexpr std::string_view kListingFile = "temp.$$$";
inline constexpr std::string_view kScratchFile = "TEMP.$$$";

/// The largest image that a run installs, in bytes.
inline constexpr std::size_t kMaxLogoBytes = 47608;
/// The most that the joined WIN.COM may take, in bytes: one 64 KB segment
/// less the program prefix.
inline constexpr std::size_t kMaxWinComBytes = 65280;

/// The names of the folders and the file of the DOS path `dos_path` in upper
/// case, as FAT stores them: "\windows\win.com" gives {"WINDOWS", "WIN.COM"}.
[[nodiscard]] inline std::vector<std::string> fatComponents(std::string_view dos_path) {
  std::vector<std::string> names;
  std::string name;
  for (const char c : dos_path) {
    if (c == '\\') {
      if (!name.empty()) names.push_back(std::move(name));
      name.clear();
    } else {
      name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

}  // namespace rotela::layout
