// rotela-logo current [LOGODIR]: the logo installed now, and the next.
#include <cstdio>

#include "logo/bmp.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_files.h"
#include "logo/file_io.h"
#include "logo/logo_archive.h"
#include "logo/logo_check.h"
#include "logo/options.h"
#include "rotation/command_line.h"

namespace rotela::logo {

int runCurrent(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {});
  if (parsed.operands.size() > 1) throw UsageError("current takes at most a logo directory");
  // The logo directory as rotela reads it from its command line.
  const std::string logo_dir =
      normaliseLogoDir(parsed.operands.empty() ? "" : upperCase(parsed.operands[0]));
  const DriveFile archive_file = driveFile(logo_dir + std::string(layout::kArchiveFile));
  if (!archive_file.exists) throw LogoError(archive_file.dos_path + ": there is no such archive");
  const DriveFile win_com_file = driveFile(layout::kWinComPath);
  if (!win_com_file.exists) throw LogoError(win_com_file.dos_path + ": there is no such file");

  const LogoArchive archive = readLogoArchive(archive_file.host_path);
  const CatalogueView view = viewCatalogue(logo_dir + std::string(layout::kArchiveFile),
                                           archive.listed(), archive.comment);
  int status = 0;
  if (view.last_logo.empty()) {
    std::printf("Installed: none recorded in %s\n", archive_file.dos_path.c_str());
  } else {
    std::printf("Installed: %s\n", view.last_logo.c_str());
    const CatalogueEntry* found = nullptr;
    for (const CatalogueEntry& entry : view.entries) {
      if (entry.taken && entry.entry == view.last_logo) found = &entry;
    }
    const std::string win_com = readHostFile(win_com_file.host_path);
    if (!found) {
      std::printf("WIN.COM: the archive has no logo %s to compare it with\n",
                  view.last_logo.c_str());
      status = 1;
    } else {
      const std::string& logo = archive.bytes[found->member];
      const bool ends = win_com.size() >= logo.size() &&
                        win_com.compare(win_com.size() - logo.size(), logo.size(), logo) == 0;
      if (ends) {
        std::printf("WIN.COM: ends with %s, %s bytes\n", view.last_logo.c_str(),
                    withCommas(logo.size()).c_str());
      } else {
        std::printf("WIN.COM: does not end with %s: it has changed since rotela installed it\n",
                    view.last_logo.c_str());
        status = 1;
      }
    }
  }
  if (view.next_logo) {
    std::printf("Next: %s\n", view.next_logo->c_str());
  } else {
    std::printf("Next: none, the archive holds no logo that rotela can take\n");
  }
  return status;
}

}  // namespace rotela::logo
