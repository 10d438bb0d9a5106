// rotela-logo check [RLE.ZIP | FILE.RLE...]

#include <cstdio>
#include <optional>

#include "dos/host_file.h"
#include "logo/archive_check.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_files.h"
#include "logo/drive_session.h"
#include "logo/file_io.h"
#include "logo/image.h"
#include "logo/logo_archive.h"
#include "logo/logo_check.h"
#include "logo/options.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"

namespace rotela::logo {
namespace {

// The size of a file of the drive, opened beneath it; none when it cannot be.
std::optional<std::size_t> sizeOnDrive(std::string_view dos_path) {
  // A refusal while finding or opening the file counts as no size, so a drive without these files
  // does not stop the check of the logos.
  try {
    const DriveFile file = driveFile(dos_path);
    if (!file.exists) return std::nullopt;
    // A limit of 0 bytes asks for no content; only the size is wanted.
    std::size_t size = 0;
    (void)readFileStart(file.host, file.dos_path, 0, &size);
    return size;
  } catch (const posix::Refusal&) {
    return std::nullopt;
  }
}

// The size of WIN.CNF and VGALOGO.LGO on the drive, when the drive has both.
std::optional<std::size_t> piecesOnDrive() {
  const std::optional<std::size_t> cnf = sizeOnDrive(kWinCnf);
  const std::optional<std::size_t> lgo = sizeOnDrive(kVgaLogo);
  // One piece alone says nothing about the size of the whole, so both must be there.
  if (!cnf || !lgo) return std::nullopt;
  return *cnf + *lgo;
}

// The problems of one logo file: only its first bytes are read when it is
// larger than any logo, which its size alone then rules out.
std::vector<std::string> fileProblems(const ArchivePlace& place,
                                      std::optional<std::size_t> pieces) {
  std::size_t size = 0;
  const std::string bytes = readFileStart(place.host, place.shown, kMaxLogoBytes, &size);
  // Returns before the other checks, because bytes then holds only the start of the file and would
  // look like a broken logo.
  if (size > kMaxLogoBytes) {
    return {withCommas(size) + " bytes, more than the " + withCommas(kMaxLogoBytes) +
            " that fit in WIN.COM"};
  }
  std::vector<std::string> problems = logoProblems(bytes);
  // The file is judged by its host name, as if it were added to an archive under that name.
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
  // Measured once, since the same two pieces apply to each argument.
  const std::optional<std::size_t> pieces = piecesOnDrive();
  std::uint64_t checked = 0, with_problems = 0;
  for (const std::string& argument : arguments) {
    const ArchivePlace place = archivePlace(argument, false);
    // Ends the whole command: problems of earlier arguments are already printed, but no summary
    // follows.
    if (!place.exists) throw posix::Refusal(place.shown + ": there is no such file");
    // The content decides between archive and logo, not the file's extension.
    if (startsLikeZip(place.host)) {
      const LogoArchive archive(place);
      std::string last;
      bool first = true;
      checked += checkArchive(archive, pieces, [&](const MemberProblem& p) {
        std::printf("%s: %s: %s\n", place.shown.c_str(), p.member.c_str(), p.problem.c_str());
        // Counts members, not problems, so the problems of one member have to arrive in a row: A,
        // A, B adds 2. The first flag is needed because last starts empty and would equal an empty
        // member name.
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
  // The status follows the count: 0 without problems, also when nothing was checked, and 1
  // otherwise.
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
  // An empty argument stands for that archive from here on, in the drive test below as well as in
  // archivePlace.
  if (arguments.empty()) arguments.emplace_back();  // the drive's own archive
  bool on_drive = false;
  // One argument on the drive is enough to run the whole check as a drive reading; host paths
  // alone leave the flag false.
  for (const std::string& argument : arguments)
    on_drive = on_drive || argument.empty() || isDosPath(argument);
  const std::string logo_dir = logoDirOfArchive(arguments.front());
  // The check runs inside the drive reading, so the files stay reachable until the last problem is
  // printed.
  return readOnDrive(on_drive, logo_dir, [&] { return check(arguments); });
}

}  // namespace rotela::logo
