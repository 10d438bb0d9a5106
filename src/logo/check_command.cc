// rotela-logo check [RLE.ZIP | FILE.RLE...]
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>

#include "dos/host_file.h"
#include "logo/archive_check.h"
#include "logo/bmp.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_files.h"
#include "logo/drive_session.h"
#include "logo/file_io.h"
#include "logo/logo_archive.h"
#include "logo/logo_check.h"
#include "logo/options.h"
#include "posix/io.h"

namespace rotela::logo {
namespace {

// The size of a file of the drive, opened beneath it; none when it cannot be.
std::optional<std::size_t> sizeOnDrive(std::string_view dos_path) {
  try {
    const DriveFile file = driveFile(dos_path);
    if (!file.exists) return std::nullopt;
    const FileDescriptor fd = openExisting(file.host, O_RDONLY);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return std::nullopt;
    return static_cast<std::size_t>(st.st_size);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The size of WIN.CNF and VGALOGO.LGO on the drive, when the drive has both.
std::optional<std::size_t> piecesOnDrive() {
  const std::optional<std::size_t> cnf = sizeOnDrive(kWinCnf);
  const std::optional<std::size_t> lgo = sizeOnDrive(kVgaLogo);
  if (!cnf || !lgo) return std::nullopt;
  return *cnf + *lgo;
}

// The problems of one logo file: only its first bytes are read when it is
// larger than any logo, which its size alone then rules out.
std::vector<std::string> fileProblems(const ArchivePlace& place,
                                      std::optional<std::size_t> pieces) {
  std::string bytes;
  std::size_t size = 0;
  try {
    const FileDescriptor fd = openExisting(place.host, O_RDONLY);
    struct stat st {};
    if (fstat(fd.get(), &st) == 0) size = static_cast<std::size_t>(st.st_size);
    bytes.resize(std::min(size, kMaxLogoBytes));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const std::size_t now = posix::readSome(fd.get(), bytes.data() + got, bytes.size() - got);
      if (now == 0) break;
      got += now;
    }
    bytes.resize(got);
  } catch (const std::exception&) {
    throw LogoError(place.shown + ": cannot read it");
  }
  if (size > kMaxLogoBytes) {
    return {withCommas(size) + " bytes, more than the " + withCommas(kMaxLogoBytes) +
            " that fit in WIN.COM"};
  }
  std::vector<std::string> problems = logoProblems(bytes);
  if (const std::string name = nameProblem(fileNameOf(place.host.path)); !name.empty()) {
    problems.push_back(name);
  }
  if (pieces) {
    if (const std::string win_com = winComProblem(*pieces, size); !win_com.empty()) {
      problems.push_back(win_com);
    }
  }
  return problems;
}

int check(const std::vector<std::string>& arguments) {
  const std::optional<std::size_t> pieces = piecesOnDrive();
  std::uint64_t checked = 0, with_problems = 0;
  for (const std::string& argument : arguments) {
    const ArchivePlace place = archivePlace(argument, false);
    if (!place.exists) throw LogoError(place.shown + ": there is no such file");
    if (startsLikeZip(place.host)) {
      const LogoArchive archive(place);
      std::string last;
      bool first = true;
      checked += checkArchive(archive, pieces, [&](const MemberProblem& p) {
        std::printf("%s: %s: %s\n", place.shown.c_str(), p.member.c_str(), p.problem.c_str());
        if (first || p.member != last) ++with_problems;
        first = false;
        last = p.member;
      });
      continue;
    }
    const std::vector<std::string> problems = fileProblems(place, pieces);
    for (const std::string& problem : problems) {
      std::printf("%s: %s\n", place.shown.c_str(), problem.c_str());
    }
    ++checked;
    if (!problems.empty()) ++with_problems;
  }
  const std::string logos = checked == 1 ? " logo" : " logos";
  if (with_problems == 0) {
    std::printf(
        "%llu%s checked: all good%s\n", static_cast<unsigned long long>(checked), logos.c_str(),
        pieces ? "" : " (no WIN.CNF and VGALOGO.LGO on the drive to measure WIN.COM against)");
    return 0;
  }
  std::printf("%llu%s checked: %llu with problems\n", static_cast<unsigned long long>(checked),
              logos.c_str(), static_cast<unsigned long long>(with_problems));
  return 1;
}

}  // namespace

int runCheck(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {});
  std::vector<std::string> arguments = parsed.operands;
  if (arguments.empty()) arguments.emplace_back();  // the drive's own archive
  bool on_drive = false;
  for (const std::string& argument : arguments)
    on_drive = on_drive || argument.empty() || isDosPath(argument);
  const std::string logo_dir = logoDirOfArchive(arguments.front());
  return readOnDrive(on_drive, logo_dir, [&] { return check(arguments); });
}

}  // namespace rotela::logo
