// rotela-logo sheet [RLE.ZIP] -o SHEET.png
#include <cstdio>
#include <map>
#include <optional>

#include "archive/member_name.h"
#include "dos/cp437.h"
#include "logo/archive_check.h"
#include "logo/bmp.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/contact_sheet.h"
#include "logo/drive_files.h"
#include "logo/drive_session.h"
#include "logo/file_io.h"
#include "logo/logo_archive.h"
#include "logo/options.h"
#include "logo/png_writer.h"

namespace rotela::logo {
namespace {

// Every member as the catalogue judges it: installed, next or skipped, with
// the problems that check finds.
std::vector<SheetLogo> sheetLogos(const LogoArchive& archive) {
  // Keyed by member name, so the problems of one member gather in one note, joined as "first;
  // second", and members that share a name share the note.
  std::map<std::string, std::string> notes;
  (void)checkArchive(archive, std::nullopt, [&notes](const MemberProblem& problem) {
    std::string& note = notes[problem.member];
    note += (note.empty() ? "" : "; ") + problem.problem;
  });
  // The next logo is asked of a reading that has taken every member. The loop below needs the
  // answer while its own reading is still part way through the archive.
  std::optional<std::string> next;
  {
    CatalogueReading whole(archive);
    for (std::uint64_t i = 0; i < archive.memberCount(); ++i) (void)whole.take(archive.member(i));
    next = whole.nextLogo();
  }
  CatalogueReading catalogue(archive);
  std::vector<SheetLogo> logos;
  bool installed_seen = false, next_seen = false;
  for (std::uint64_t i = 0; i < archive.memberCount(); ++i) {
    const MemberRecord member = archive.member(i);
    const CatalogueEntry entry = catalogue.take(member);
    // The catalogue takes the member before this test, so folder entries still count in its
    // reading although they get no place on the sheet.
    if (archive::isFolderName(member.name)) continue;
    SheetLogo& logo = logos.emplace_back();
    logo.name = member.name;
    logo.skipped = entry.use != rotation::LineUse::logo;
    // PKUNZIP takes the first member of a name, so the first is the one marked.
    if (!installed_seen && !entry.entry.empty() && entry.entry == catalogue.lastLogo()) {
      logo.installed = installed_seen = true;
    }
    if (!next_seen && !logo.skipped && next && entry.entry == *next) {
      logo.next = next_seen = true;
    }
    // A problem found by the check goes before the general note, which is only for a skipped
    // member without one.
    if (const auto note = notes.find(member.name); note != notes.end()) logo.note = note->second;
    if (logo.skipped && logo.note.empty()) logo.note = "rotela does not take it";
    // `logos` already holds this member, so exactly the first kMaxLogos get a picture. Later ones
    // are listed without being read or decoded, since the title counts them.
    if (logos.size() <= sheet::kMaxLogos) {
      try {
        logo.picture = sheetThumbnail(decodeBmp(archive.read(i, member, kMaxDrawnBytes)));
      } catch (const posix::Refusal&) {
        // Its note says what is wrong.
      }
    }
  }
  return logos;
}

// Every refusal comes before the output is written, so a missing, unsuitable or empty archive
// leaves the file at `out` untouched.
int makeSheet(const std::string& argument, const std::string& out) {
  const ArchivePlace place = archivePlace(argument, false);
  const std::string& path = place.host.path;
  const std::string& shown = place.shown;
  if (!place.exists) throw posix::Refusal(shown + ": there is no such archive");
  if (!startsLikeZip(place.host)) throw posix::Refusal(shown + ": not a ZIP archive");
  const LogoArchive archive(place);
  const std::vector<SheetLogo> logos = sheetLogos(archive);
  if (logos.empty()) throw posix::Refusal(shown + ": the archive holds no logo");

  std::string title = fileNameOf(path) + ": " + std::to_string(logos.size()) +
                      (logos.size() == 1 ? " member" : " members");
  // Two passes keep "installed" ahead of "next" in the title, whatever their order in the archive:
  // "RLE.ZIP: 3 members, installed B.RLE, next A.RLE".
  for (const SheetLogo& logo : logos) {
    if (logo.installed) title += ", installed " + dos::cp437ToUtf8(logo.name);
  }
  for (const SheetLogo& logo : logos) {
    if (logo.next) title += ", next " + dos::cp437ToUtf8(logo.name);
  }
  if (logos.size() > sheet::kMaxLogos) {
    title += " (the first " + std::to_string(sheet::kMaxLogos) + " shown)";
  }
  writeHostFile(out, encodePng(contactSheet(title, logos)));
  return 0;
}

}  // namespace

// An empty `argument` stands for the drive's own archive, so it counts as on the drive just as a
// DOS path does. The lambda borrows `argument` and `out`, which live until readOnDrive returns.
int runSheet(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {"-o"});
  if (parsed.operands.size() > 1) throw usageError("sheet takes at most one archive");
  const auto out = parsed.values.find("-o");
  if (out == parsed.values.end()) throw usageError("sheet needs -o SHEET.png");
  const std::string argument = parsed.operands.empty() ? "" : parsed.operands[0];
  const bool on_drive = argument.empty() || isDosPath(argument);
  return readOnDrive(on_drive, logoDirOfArchive(argument),
                     [&] { return makeSheet(argument, out->second); });
}

}  // namespace rotela::logo
