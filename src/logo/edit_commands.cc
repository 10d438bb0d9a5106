// rotela-logo remove RLE.ZIP MEMBER... and rotela-logo rename RLE.ZIP OLD NEW:
// the archive changed the way add changes it.
#include <cstdio>

#include "logo/archive_update.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_session.h"
#include "logo/logo_check.h"
#include "logo/logo_names.h"
#include "logo/options.h"
#include "posix/refusal.h"

namespace rotela::logo {
namespace {

// The archive to change, which must be there.
std::unique_ptr<LogoArchive> existingArchive(const ArchivePlace& place) {
  if (!place.exists) throw posix::Refusal(place.shown + ": there is no such archive");
  return std::make_unique<LogoArchive>(place);
}

// The finder is filled with the members' positions in the archive, and ArchiveEdit names members
// by those same positions.
MemberFinder finderOf(const LogoArchive& archive) {
  MemberFinder finder;
  for (std::uint64_t index = 0; index < archive.memberCount(); ++index) {
    finder.add(index, archive.member(index).name);
  }
  return finder;
}

// The member that `name` names, as PKUNZIP finds it.
std::uint64_t memberNamed(const LogoArchive& archive, const MemberFinder& finder,
                          const std::string& name) {
  // Both commands look names up before writeEdit(), so the message's promise that nothing changed
  // holds.
  const std::optional<std::uint64_t> index = finder.find(name);
  if (!index) throw posix::Refusal(archive.shown() + ": no member " + name + "; nothing changed");
  return *index;
}

// Whether the comment records `name` as the logo installed, as a run compares it.
bool commentNames(const LogoArchive& archive, std::string_view name) {
  // No member is taken into this reading, as only the recorded name is wanted. An archive that
  // records none matches no name.
  CatalogueReading catalogue(archive);
  return !catalogue.lastLogo().empty() && catalogue.lastLogo() == dos::upperCase(name);
}

}  // namespace

// All or nothing: the names are gathered into one ArchiveEdit and written once, so a single
// unknown name leaves the archive with all its members.
int runRemove(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {});
  if (parsed.operands.size() < 2)
    throw usageError("remove needs an archive and at least one member");
  const std::string& argument = parsed.operands[0];
  // The archive is found and opened inside the callback, where the drive lock is held and an image
  // drive is staged. Opened earlier, it could be changed by a run before the edit is written.
  return editOnDrive(argument, [&](bool on_image) {
    const ArchivePlace place = archivePlaceForEdit(argument, on_image);
    const std::unique_ptr<LogoArchive> archive = existingArchive(place);
    const MemberFinder finder = finderOf(*archive);
    ArchiveEdit edit;
    std::vector<std::string> reports;
    for (std::size_t i = 1; i < parsed.operands.size(); ++i) {
      const std::uint64_t index = memberNamed(*archive, finder, parsed.operands[i]);
      // A member named twice is removed and reported once, since the second insert finds its index
      // in the set.
      if (!edit.removed.insert(index).second) continue;
      const MemberRecord member = archive->member(index);
      reports.push_back("Removed " + member.name + " (" + withCommas(member.size_bytes) +
                        " bytes) from " + place.shown);
    }
    // The reports wait until the write has returned, so a write that throws prints no removal that
    // did not happen.
    writeEdit(place, archive.get(), edit);
    for (const std::string& report : reports) std::printf("%s\n", report.c_str());
    return 0;
  });
}

int runRename(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {});
  if (parsed.operands.size() != 3)
    throw usageError("rename needs an archive, a member and its new name");
  const std::string& argument = parsed.operands[0];
  // Chosen before editOnDrive(), so a name refused here costs neither staging nor a wait for the
  // lock.
  const std::string new_name = chosenLogoName(parsed.operands[2]);
  return editOnDrive(argument, [&](bool on_image) {
    const ArchivePlace place = archivePlaceForEdit(argument, on_image);
    const std::unique_ptr<LogoArchive> archive = existingArchive(place);
    const std::uint64_t index = memberNamed(*archive, finderOf(*archive), parsed.operands[1]);
    const MemberRecord member = archive->member(index);
    TakenNames taken;
    for (std::uint64_t other = 0; other < archive->memberCount(); ++other) {
      // The member itself is left out, so its own present name does not count as taken. With three
      // members and index 1, only the names of members 0 and 2 can stand in the way.
      if (other != index) taken.add(archive->member(other).name);
    }
    if (taken.has(new_name)) {
      throw posix::Refusal(new_name + " is taken in " + place.shown + "; nothing changed");
    }
    ArchiveEdit edit;
    edit.renamed[index] = new_name;
    // The old name is the one stored in the archive, which need not be spelt as the operand was.
    std::string report = "Renamed " + member.name + " to " + new_name + " in " + place.shown;
    // The run that installed it would not find it again, and go on elsewhere.
    if (commentNames(*archive, member.name)) {
      // Set only when the comment names this member. The new comment and the new name go into the
      // same edit, so one writeEdit() call carries both.
      edit.comment = new_name;
      report += "; the comment that records it as installed names " + new_name + " now";
    }
    writeEdit(place, archive.get(), edit);
    std::printf("%s\n", report.c_str());
    return 0;
  });
}

}  // namespace rotela::logo
