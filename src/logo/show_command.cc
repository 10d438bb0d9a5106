// rotela-logo show FILE.RLE | RLE.ZIP [MEMBER] [-o OUT.PNG]

#include <cstdio>

#include "archive/member_name.h"
#include "logo/bmp.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/drive_files.h"
#include "logo/drive_session.h"
#include "logo/file_io.h"
#include "logo/logo_archive.h"
#include "logo/logo_check.h"
#include "logo/options.h"
#include "logo/png_writer.h"
#include "logo/terminal_drawing.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/terminal.h"

namespace rotela::logo {
namespace {

// The member to show: the one named, else the one the comment records as
// installed, else the first.
std::uint64_t memberToShow(const LogoArchive& archive, const std::optional<std::string>& wanted) {
  // With this case refused, index 0 is a real member in both fallbacks below.
  if (archive.memberCount() == 0)
    throw posix::Refusal(archive.shown() + ": the archive holds no logo");
  // One pass feeds both readers: the finder learns each name with its index, and the catalogue
  // learns which logo was last installed. A name that was asked for never falls back to another
  // member.
  CatalogueReading catalogue(archive);
  MemberFinder finder;
  for (std::uint64_t i = 0; i < archive.memberCount(); ++i) {
    const MemberRecord member = archive.member(i);
    finder.add(i, member.name);
    (void)catalogue.take(member);
  }
  if (wanted) {
    if (const std::optional<std::uint64_t> index = finder.firstNamed(*wanted)) return *index;
    throw posix::Refusal(archive.shown() + ": no member " + *wanted);
  }
  if (catalogue.lastLogo().empty()) return 0;
  // The recorded logo may have left the archive since; the first member is shown then.
  return finder.find(catalogue.lastLogo()).value_or(0);
}

// Copies the process environment up to the null pointer that ends it, in the "NAME=VALUE" form
// that terminalDrawing expects.
std::vector<std::string> hostEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

// Gets the BMP bytes from an archive member or from the file itself, decodes them, and then writes
// a PNG or draws on the terminal. Both sources keep to kMaxDrawnBytes.
int show(const ParsedArguments& parsed, const std::string& path) {
  const ArchivePlace place = archivePlace(path, false);
  if (!place.exists) throw posix::Refusal(place.shown + ": there is no such file");
  std::string bytes;
  std::string shown = place.shown;
  if (startsLikeZip(place.host)) {
    const LogoArchive archive(place);
    const std::optional<std::string> wanted =
        parsed.operands.size() == 2 ? std::optional(parsed.operands[1]) : std::nullopt;
    const std::uint64_t index = memberToShow(archive, wanted);
    const MemberRecord member = archive.member(index);
    // Set before the read, so that a failed read and a failed decode both name the member, as in
    // "RLE.ZIP: A.RLE: ...".
    shown = place.shown + ": " + member.name;
    try {
      bytes = archive.read(index, member, kMaxDrawnBytes);
    } catch (const posix::Refusal& error) {
      throw posix::Refusal(shown + ": " + error.what());
    }
  } else if (parsed.operands.size() == 2) {
    throw usageError(path + " is not an archive, so it has no member " + parsed.operands[1]);
  } else {
    // The limit is tested on `size`, not on the length of `bytes`, which holds only the start of
    // the file. A file of exactly kMaxDrawnBytes is still drawn.
    std::size_t size = 0;
    bytes = readFileStart(place.host, place.shown, kMaxDrawnBytes, &size);
    if (size > kMaxDrawnBytes) {
      throw posix::Refusal(shown + ": " + withCommas(size) + " bytes, more than the " +
                           withCommas(kMaxDrawnBytes) + " that are read to draw a logo");
    }
  }
  RgbImage picture;
  try {
    picture = decodeBmp(bytes);
  } catch (const posix::Refusal& error) {
    throw posix::Refusal(shown + ": " + error.what());
  }
  // Handled before the terminal test, so -o also works when standard output is a pipe or a file.
  const auto out = parsed.values.find("-o");
  if (out != parsed.values.end()) {
    writeHostFile(out->second, encodePng(picture));
    return 0;
  }
  if (!posix::isTerminal(STDOUT_FILENO)) {
    throw posix::Refusal("standard output is not a terminal: give -o OUT.PNG to write the picture");
  }
  TerminalBox box;
  // More than one row is required, so at least one is left after the subtraction: 24 rows leave 23
  // for the drawing. Without a usable size the box keeps its defaults of 80 by 24. A terminal that
  // reports 0 pixels gives a cell size of 0, which terminalDrawing takes as unknown.
  if (const auto size = posix::windowSize(STDOUT_FILENO); size && size->rows > 1) {
    box.columns = size->columns;
    box.rows = size->rows - 1;  // the line after the drawing
    box.cell_width_px = size->width_px / size->columns;
    box.cell_height_px = size->height_px / size->rows;
  }
  const std::string drawing = terminalDrawing(picture, box, hostEnvironment());
  std::fwrite(drawing.data(), 1, drawing.size(), stdout);
  return 0;
}

}  // namespace

int runShow(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {"-o"});
  if (parsed.operands.empty() || parsed.operands.size() > 2) {
    throw usageError("show takes a logo, or an archive and perhaps a member");
  }
  // A reference into `parsed`, which outlives the call that uses it.
  const std::string& path = parsed.operands[0];
  const bool on_drive = isDosPath(path);
  return readOnDrive(on_drive, logoDirOfArchive(path), [&] { return show(parsed, path); });
}

}  // namespace rotela::logo
