// rotela-logo show FILE.RLE | RLE.ZIP [MEMBER] [-o OUT.PNG]
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "archive/member_name.h"
#include "logo/bmp.h"
#include "logo/catalogue_view.h"
#include "logo/commands.h"
#include "logo/file_io.h"
#include "logo/logo_archive.h"
#include "logo/options.h"
#include "logo/png_writer.h"
#include "logo/terminal_drawing.h"

namespace rotela::logo {
namespace {

// The member to show: the one named, else the one the comment records as
// installed, else the first.
std::size_t memberToShow(const LogoArchive& archive, const std::string& path,
                         const std::optional<std::string>& wanted) {
  if (archive.members.empty()) throw LogoError(path + ": the archive holds no logo");
  if (wanted) {
    for (std::size_t i = 0; i < archive.members.size(); ++i) {
      if (archive::sameMemberName(archive.members[i].name, *wanted)) return i;
    }
    throw LogoError(path + ": no member " + *wanted);
  }
  const CatalogueView view = viewCatalogue(path, archive.listed(), archive.comment);
  for (const CatalogueEntry& entry : view.entries) {
    if (!entry.entry.empty() && entry.entry == view.last_logo) return entry.member;
  }
  return 0;
}

std::vector<std::string> hostEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace

int runShow(const Arguments& args) {
  const ParsedArguments parsed = parseArguments(args, {}, {"-o"});
  if (parsed.operands.empty() || parsed.operands.size() > 2) {
    throw UsageError("show takes a logo, or an archive and perhaps a member");
  }
  const std::string& path = parsed.operands[0];
  std::string bytes = readHostFile(path);
  std::string shown = path;
  if (looksLikeZip(bytes)) {
    const LogoArchive archive = readLogoArchive(path);
    const std::optional<std::string> wanted =
        parsed.operands.size() == 2 ? std::optional(parsed.operands[1]) : std::nullopt;
    const std::size_t index = memberToShow(archive, path, wanted);
    if (!archive.refused[index].empty()) {
      throw LogoError(path + ": " + archive.members[index].name + ": " + archive.refused[index]);
    }
    bytes = archive.bytes[index];
    shown = path + ": " + archive.members[index].name;
  } else if (parsed.operands.size() == 2) {
    throw UsageError(path + " is not an archive, so it has no member " + parsed.operands[1]);
  }
  RgbImage picture;
  try {
    picture = decodeBmp(bytes);
  } catch (const LogoError& error) {
    throw LogoError(shown + ": " + error.what());
  }
  const auto out = parsed.values.find("-o");
  if (out != parsed.values.end()) {
    writeHostFile(out->second, encodePng(picture));
    return 0;
  }
  if (!isatty(STDOUT_FILENO)) {
    throw LogoError("standard output is not a terminal: give -o OUT.PNG to write the picture");
  }
  TerminalBox box;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 1) {
    box.columns = size.ws_col;
    box.rows = size.ws_row - 1;  // the line after the drawing
    box.cell_width_px = size.ws_xpixel / size.ws_col;
    box.cell_height_px = size.ws_ypixel / size.ws_row;
  }
  const std::string drawing = terminalDrawing(picture, box, hostEnvironment());
  std::fwrite(drawing.data(), 1, drawing.size(), stdout);
  return 0;
}

}  // namespace rotela::logo
