/*
 * Holds the fixed table of subcommands and derives both the look-up by name and the usage text
 * from it. A row joins a name to its help and its handler, so a command added here can be found
 * and is listed without further changes in this code. The usage text is built anew on each call:
 * rows are laid out in table order, summaries are split at their line breaks, and the placeholder
 * for the largest logo is filled in from the layout constant.
 */
#include <array>

#include "layout/drive_layout.h"
#include "logo/commands.h"
#include "logo/logo_check.h"

namespace rotela::logo {
namespace {

// Written in a summary where the largest logo's size goes.
constexpr std::string_view kLargestLogo = "{largest}";

// The array's length is deduced from the rows. Summaries carry their own line breaks, since
// usageText indents lines but does not wrap them, and a row's place here is its place in the help.
constexpr std::array kCommands = {
    Command{"make", "PICTURE... [-o NAME.RLE] [--replace] [--fill] [--blocks|--smooth] [--palette standard|adaptive]",
            "Makes each picture (PNG, JPEG, GIF, BMP, WebP, TIFF, SVG, HEIC, AVIF,\n"
            "JPEG XL, PPM, TGA or PSD) into a logo of at most {largest} bytes, NAME.RLE\n"
            "in this folder (or the file -o names, for one picture).\n"
            "No file is overwritten: a name already here gets a short name of its\n"
            "own (ASTRON~1.RLE), and -o an existing file only with --replace.\n"
            "--fill crops the picture to cover the screen instead of letterboxing it.\n"
            "--blocks scales in whole square blocks (the rule for pictures of at most\n"
            "160x120); --smooth scales smoothly always.\n"
            "--palette adaptive picks 16 colours for the picture; only right where\n"
            "the display code loads the bitmap's own colour table.\n"
            "--any-size keeps the most faithful rendering even when it is too large.",
            DriveUse::none, runMake},
    Command{"show", "FILE.RLE | RLE.ZIP [MEMBER] [-o OUT.PNG]",
            "Writes the logo as PNG, or draws it on the terminal without -o.", DriveUse::own,
            runShow},
    Command{"check", "[RLE.ZIP | FILE.RLE...]",
            "Checks every logo as Windows and rotela will meet it, and names each\n"
            "member the next runs skip, and why; without an argument, the drive's\n"
            "\\windows\\rle\\rle.zip. One line a problem.",
            DriveUse::own, runCheck},
    Command{"add",
            "RLE.ZIP PICTURE... [--name NAME] [--replace] [--fill] [--blocks|--smooth] [--palette ...]",
            "Makes each picture into a logo (a good .RLE is taken as it is) and adds\n"
            "it to the archive under an 8.3 name from the picture's, or NAME; makes\n"
            "the archive and its folders if there are none. No member is replaced: a\n"
            "name taken gets a short name of its own (ASTRON~1.RLE), unless\n"
            "--replace replaces the member of that name. --fill, --blocks, --smooth\n"
            "and --palette make the logo as they do for make.",
            DriveUse::own, runAdd},
    Command{"remove", "RLE.ZIP MEMBER...", "Takes the members out of the archive.", DriveUse::own,
            runRemove},
    Command{"rename", "RLE.ZIP MEMBER NEW",
            "Renames the member; the comment follows when it records it as installed.",
            DriveUse::own, runRename},
    Command{"current", "[LOGODIR]",
            "The logo that the drive's WIN.COM holds, whether WIN.COM still ends with\n"
            "it, and the one rotela installs next.",
            DriveUse::own, runCurrent},
    Command{"sheet", "[RLE.ZIP] -o SHEET.png",
            "Draws every logo of the archive (by default the drive's) at half size\n"
            "with its name, the one installed and the one next framed, and those a\n"
            "run skips dimmed, with the reason.",
            DriveUse::own, runSheet},
};

}  // namespace

// The span refers to the constant table itself, so it stays valid as long as the program runs.
std::span<const Command> commandTable() { return kCommands; }

// The match is exact and case counts: "make" is found, "Make" gives null. The pointer leads into
// the table, so the caller does not free it.
const Command* findCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string usageText() {
  std::string text =
      "Usage: rotela-logo COMMAND [ARGUMENTS]\n"
      "Makes, checks and shows Windows 3.1 startup logos (640x480, 16 colours, RLE4).\n\n";
  for (const Command& command : kCommands) {
    text.append("  ").append(command.name).append(" ").append(command.synopsis).append("\n");
    // Takes one line a turn: "a\nb" gives "a" and leaves "b", then "b" and leaves nothing. A break
    // at the very end of a summary would add no blank line, because the rest is then empty.
    for (std::string_view rest = command.summary; !rest.empty();) {
      const std::size_t end = rest.find('\n');
      // Without a further break, end is npos and substr takes all that remains.
      std::string line(rest.substr(0, end));
      // Only the first placeholder in a line is replaced, so a summary may use it once a line. The
      // number comes from the layout constant, which keeps the help in step when the limit
      // changes.
      if (const std::size_t at = line.find(kLargestLogo); at != std::string::npos) {
        line.replace(at, kLargestLogo.size(), withCommas(layout::kMaxLogoBytes));
      }
      text.append("      ").append(line).append("\n");
      // The test for npos has to come first: npos + 1 wraps round to 0, which would yield the same
      // line again without end.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  // These lines have no row in the table, so they are kept by hand, as are the remarks on paths
  // and exit status that several commands share.
  text +=
      "  --version\n"
      "      The version of rotela-logo.\n\n"
      "RLE.ZIP may be a host path, or a DOS path (\\WINDOWS\\RLE\\RLE.ZIP,\n"
      "C:\\LOGOS\\RLE.ZIP) on the drive, found as rotela finds it (DOSDRIVE,\n"
      "DOSDRIVE_C, ...), also when the drive is a disk image. add, remove and\n"
      "rename wait for a rotation on the drive to end, as rotela's runs do.\n"
      "Exit status: 0 when all is well, 1 on a failure or a problem found, 2 for a\n"
      "command line it cannot take.\n";
  return text;
}

}  // namespace rotela::logo
