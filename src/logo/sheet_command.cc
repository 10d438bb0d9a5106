// rotela-logo sheet [RLE.ZIP] -o SHEET.png
#include <cstdio>

#include "archive/member_name.h"
#include "dos/cp437.h"
#include "logo/archive_check.h"
#include "logo/bmp.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/contact_sheet.h"
#include "logo/drive_files.h"
#include "logo/file_io.h"
#include "logo/logo_archive.h"
#include "logo/options.h"
#include "logo/png_writer.h"

namespace rotela::logo {
namespace {

// Every member as the catalogue judges it: installed, next or skipped, with
// the problems that check finds.
std::vector<SheetLogo> sheetLogos(const LogoArchive& archive, const std::string& path) {
  // The listing shows the archive's name without its folders, as the run reads it.
  const CatalogueView view = viewCatalogue(fileNameOf(path), archive.listed(), archive.comment);
  const std::vector<MemberProblem> problems = archiveProblems(archive, path, std::nullopt);
  std::vector<SheetLogo> logos;
  bool installed_seen = false, next_seen = false;
  for (std::size_t i = 0; i < archive.members.size(); ++i) {
    const std::string& name = archive.members[i].name;
    if (archive::isFolderName(name)) continue;
    const CatalogueEntry& entry = view.entries[i];
    SheetLogo& logo = logos.emplace_back();
    logo.name = name;
    logo.skipped = !entry.taken;
    // PKUNZIP takes the first member of a name, so the first is the one marked.
    if (!installed_seen && !entry.entry.empty() && entry.entry == view.last_logo) {
      logo.installed = installed_seen = true;
    }
    if (!next_seen && entry.taken && view.next_logo && entry.entry == *view.next_logo) {
      logo.next = next_seen = true;
    }
    for (const MemberProblem& problem : problems) {
      if (problem.member != name) continue;
      logo.note += (logo.note.empty() ? "" : "; ") + problem.problem;
    }
    if (logo.skipped && logo.note.empty()) logo.note = "rotela does not take it";
    if (archive.refused[i].empty() && logos.size() <= sheet::kMaxLogos) {
      try {
        logo.picture = sheetThumbnail(decodeBmp(archive.bytes[i]));
      } catch (const LogoError&) {
        // Its note says what is wrong.
      }
    }
  }
  return logos;
}

}  // namespace

int runSheet(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {"-o"});
  if (parsed.operands.size() > 1) throw UsageError("sheet takes at most one archive");
  const auto out = parsed.values.find("-o");
  if (out == parsed.values.end()) throw UsageError("sheet needs -o SHEET.png");
  std::string path, shown;
  if (parsed.operands.empty()) {
    const DriveFile file = driveFile(kDefaultArchive);
    if (!file.exists) throw LogoError(file.dos_path + ": there is no such archive");
    path = file.host_path;
    shown = file.dos_path;
  } else {
    path = shown = parsed.operands[0];
  }
  if (!looksLikeZip(readHostFile(path))) throw LogoError(shown + ": not a ZIP archive");
  const LogoArchive archive = readLogoArchive(path);
  const std::vector<SheetLogo> logos = sheetLogos(archive, path);
  if (logos.empty()) throw LogoError(shown + ": the archive holds no logo");

  std::string title = fileNameOf(path) + ": " + std::to_string(logos.size()) +
                      (logos.size() == 1 ? " member" : " members");
  for (const SheetLogo& logo : logos) {
    if (logo.installed) title += ", installed " + cp437ToUtf8(logo.name);
  }
  for (const SheetLogo& logo : logos) {
    if (logo.next) title += ", next " + cp437ToUtf8(logo.name);
  }
  if (logos.size() > sheet::kMaxLogos) {
    title += " (the first " + std::to_string(sheet::kMaxLogos) + " shown)";
  }
  writeHostFile(out->second, encodePng(contactSheet(title, logos)));
  return 0;
}

}  // namespace rotela::logo
