// rotela-logo check [RLE.ZIP | FILE.RLE...]
#include <cstdio>
#include <optional>

#include "logo/archive_check.h"
#include "logo/bmp.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_files.h"
#include "logo/file_io.h"
#include "logo/image.h"
#include "logo/logo_check.h"
#include "logo/options.h"

namespace rotela::logo {
namespace {

// The size of WIN.CNF and VGALOGO.LGO on the drive, when the drive has both.
std::optional<std::size_t> piecesOnDrive() {
  try {
    const DriveFile cnf = driveFile(layout::kWinCnfPath);
    const DriveFile lgo = driveFile(layout::kLogoCodePath);
    if (!cnf.exists || !lgo.exists) return std::nullopt;
    return readHostFile(cnf.host_path).size() + readHostFile(lgo.host_path).size();
  } catch (const LogoError&) {
    return std::nullopt;
  }
}

}  // namespace

int runCheck(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {});
  std::vector<std::string> paths = parsed.operands;
  if (paths.empty()) {
    const DriveFile archive = driveFile(defaultArchive());
    if (!archive.exists) throw LogoError(archive.dos_path + ": there is no such archive");
    paths.push_back(archive.host_path);
  }
  const std::optional<std::size_t> pieces = piecesOnDrive();
  std::size_t checked = 0, with_problems = 0;
  for (const std::string& path : paths) {
    const std::string bytes = readHostFile(path);
    if (looksLikeZip(bytes)) {
      const LogoArchive archive = readLogoArchive(path);
      std::string last;
      for (const MemberProblem& p : archiveProblems(archive, path, pieces)) {
        std::printf("%s: %s: %s\n", path.c_str(), p.member.c_str(), p.problem.c_str());
        if (p.member != last) ++with_problems;
        last = p.member;
      }
      checked += archive.members.size();
      continue;
    }
    std::vector<std::string> problems = logoProblems(bytes);
    if (const std::string name = nameProblem(fileNameOf(path)); !name.empty())
      problems.push_back(name);
    if (pieces && bytes.size() <= kMaxLogoBytes) {
      if (const std::string win_com = winComProblem(*pieces, bytes.size()); !win_com.empty()) {
        problems.push_back(win_com);
      }
    }
    for (const std::string& problem : problems)
      std::printf("%s: %s\n", path.c_str(), problem.c_str());
    ++checked;
    if (!problems.empty()) ++with_problems;
  }
  const std::string logos = checked == 1 ? " logo" : " logos";
  if (with_problems == 0) {
    std::printf(
        "%zu%s checked: all good%s\n", checked, logos.c_str(),
        pieces ? "" : " (no WIN.CNF and VGALOGO.LGO on the drive to measure WIN.COM against)");
    return 0;
  }
  std::printf("%zu%s checked: %zu with problems\n", checked, logos.c_str(), with_problems);
  return 1;
}

}  // namespace rotela::logo
