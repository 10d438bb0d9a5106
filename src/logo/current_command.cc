// rotela-logo current [LOGODIR]: the logo installed now, and the next.

#include <cstdio>
#include <set>

#include "dos/host_file.h"
#include "layout/drive_layout.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_files.h"
#include "logo/drive_session.h"
#include "logo/file_io.h"
#include "logo/logo_archive.h"
#include "logo/logo_check.h"
#include "logo/options.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"
#include "rotation/command_line.h"

namespace rotela::logo {
namespace {

// What keeps the run that chooses member `index` from rebuilding WIN.COM, or empty.
std::string whyNotInstalled(const LogoArchive& archive, std::optional<std::uint64_t> index) {
  // The caller passes what MemberFinder::find() gave, so an empty index means the lookup failed,
  // and there is no member to read.
  if (!index) return "PKUNZIP finds no member of that name";
  // Only a refusal of its data is a reason: an entry that cannot be read ends the command.
  const MemberRecord member = archive.member(*index);
  // The member's bytes are read only to see whether that succeeds, and then dropped. The limit is
  // the most a WIN.COM may hold, and the text of the refusal becomes the reason that current()
  // prints in brackets.
  try {
    (void)archive.read(*index, member, layout::kMaxWinComBytes);
  } catch (const posix::Refusal& error) {
    return error.what();
  }
  return {};
}

// Gives 1 when WIN.COM cannot be matched to the recorded logo or when the next logo cannot be
// installed. An archive with no logo recorded, or with none to come, is reported and leaves the
// status at 0.
int current(const std::string& logo_dir) {
  const ArchivePlace place = archivePlace(logo_dir + std::string(layout::kArchiveFile), false);
  if (!place.exists) throw posix::Refusal(place.shown + ": there is no such archive");
  const DriveFile win_com_file = driveFile(kWinCom);
  if (!win_com_file.exists) throw posix::Refusal(win_com_file.dos_path + ": there is no such file");

  const LogoArchive archive(place);
  CatalogueReading catalogue(archive);
  MemberFinder finder;
  std::set<std::string> taken;
  // One pass feeds both the finder and the catalogue, in the archive's order. It has to end before
  // nextLogo() is asked and before the recorded name is looked up in `taken`.
  for (std::uint64_t index = 0; index < archive.memberCount(); ++index) {
    const MemberRecord member = archive.member(index);
    finder.add(index, member.name);
    const CatalogueEntry entry = catalogue.take(member);
    if (entry.use == rotation::LineUse::logo) taken.insert(entry.entry);
  }
  int status = 0;
  const std::string& last = catalogue.lastLogo();
  if (last.empty()) {
    std::printf("Installed: none recorded in %s\n", place.shown.c_str());
  } else {
    std::printf("Installed: %s\n", last.c_str());
    // The recorded name must be one that the catalogue takes as a logo, not just a member's name.
    // Otherwise `logo` stays empty and is reported below as missing from the archive.
    const std::optional<std::uint64_t> index = taken.count(last) ? finder.find(last) : std::nullopt;
    std::string logo;
    if (index) {
      const MemberRecord member = archive.member(*index);
      // A logo whose data is refused is left empty, so it is treated like one the archive lacks
      // and the command still goes on to the next logo.
      try {
        logo = archive.read(*index, member, layout::kMaxWinComBytes);
      } catch (const posix::Refusal&) {
      }
    }
    // No more of WIN.COM than a WIN.COM can hold is read.
    const std::string win_com =
        readFileStart(win_com_file.host, win_com_file.dos_path, layout::kMaxWinComBytes + 1);
    // Empty comes first, because an empty string would match the end of whatever WIN.COM holds.
    // After that the sizes are compared, so that the subtraction cannot wrap: with 5000 bytes of
    // WIN.COM and a logo of 2000, the bytes from 3000 on are compared.
    if (logo.empty()) {
      std::printf("WIN.COM: the archive has no logo %s to compare it with\n", last.c_str());
      status = 1;
    } else if (win_com.size() >= logo.size() &&
               win_com.compare(win_com.size() - logo.size(), logo.size(), logo) == 0) {
      std::printf("WIN.COM: ends with %s, %s bytes\n", last.c_str(),
                  withCommas(logo.size()).c_str());
    } else {
      std::printf("WIN.COM: does not end with %s: it has changed since rotela installed it\n",
                  last.c_str());
      status = 1;
    }
  }
  const std::optional<std::string> next = catalogue.nextLogo();
  if (!next) {
    std::printf("Next: none, the archive holds no logo that rotela can take\n");
  } else if (const std::string why = whyNotInstalled(archive, finder.find(*next)); !why.empty()) {
    std::printf("Next: %s, which the next run cannot install (%s): WIN.COM is not rebuilt\n",
                next->c_str(), why.c_str());
    status = 1;
  } else {
    std::printf("Next: %s\n", next->c_str());
  }
  return status;
}

}  // namespace

int runCurrent(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {});
  if (parsed.operands.size() > 1) throw usageError("current takes at most a logo directory");
  // The logo directory as rotela reads it from its command line.
  const std::string logo_dir =
      rotation::CommandLineRead(parsed.operands.empty() ? dos::Text() : parsed.operands[0])
          .logoDir();
  // The work runs inside the session, since archivePlace() and driveFile() resolve against
  // sessionDrives(), which leads to the staged folder while an image drive is read.
  return readOnDrive(true, logo_dir, [&] { return current(logo_dir); });
}

}  // namespace rotela::logo
