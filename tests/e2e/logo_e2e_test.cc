// rotela-logo as a user runs it, with Pillow (Debian's python3-pil) as the
// independent decoder, and with rotela on a copy of the demo drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "support/test_support.h"
#include "support/tmux_window.h"

namespace rotela::test {
namespace {

// hostProgram throws a std::runtime_error for a program it does not find; here that becomes false,
// so that a test can skip itself rather than fail. Other exceptions pass through.
bool onPath(const std::string& name) {
  try {
    (void)hostProgram(name, name);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::string python() {
  // Debian's own interpreter, which has Pillow, even where another comes first on PATH.
  return exists("/usr/bin/python3") ? "/usr/bin/python3" : hostProgram("python3", "python3-pil");
}

// `dir` is the working folder, so bare names such as L.RLE are read and written there. Without
// `env` the run is given no drive, which is enough for commands that name their files.
ProcessResult logoTool(const std::vector<std::string>& args, const std::string& dir,
                       std::map<std::string, std::string> env = {}) {
  std::vector<std::string> argv = {binaryDir() + "/rotela-logo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {dir, env, ""});
}

// The first group of `pattern` as a number, or -1 where nothing matches. Callers look for values
// above 0, so a missing figure counts as none. The pattern needs a group: without one std::stod
// gets an empty string and throws.
double number(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return -1;
  return std::stod(match[1]);
}

// The oracle script draws the pictures, rotela-logo turns each into L.RLE and that back into
// L.png, and the script then judges both files against the picture and the PSNR that make
// reported.
TEST(LogoMake, PillowReadsEveryLogoAsRle4WithOurPixelsAndTheReportedError) {
  TempDir dir;
  ASSERT_EQ(runProcess({python(), ROTELA_LOGO_ORACLE, "draw", dir.path()}, {}).exit_status, 0);
  for (const std::string picture :
       {"photo.png", "drawing.png", "flat.gif", "tiny.bmp", "wide.jpg"}) {
    SCOPED_TRACE(picture);
    // Each round writes the same L.RLE, which is already there from the second picture on; hence
    // --replace.
    const ProcessResult made =
        logoTool({"make", "--verbose", "--replace", picture, "-o", "L.RLE"}, dir.path());
    ASSERT_EQ(made.exit_status, 0) << made.errors;
    const double psnr = number(made.output, "PSNR ([0-9.]+) dB");
    ASSERT_GT(psnr, 0) << made.output;
    ASSERT_EQ(logoTool({"show", "L.RLE", "-o", "L.png"}, dir.path()).exit_status, 0);
    // Pillow fits the picture itself, with its own bicubic filter: close, not equal.
    const ProcessResult judged = runProcess({python(), ROTELA_LOGO_ORACLE, "verify", picture,
                                             "L.RLE", "L.png", std::to_string(psnr), "0.3"},
                                            {dir.path(), {}, ""});
    EXPECT_EQ(judged.exit_status, 0) << judged.output << judged.errors;

    // The choice taken is the most faithful of those measured that fit.
    const double chosen = number(made.output, "blurred ([0-9.]+) dB");
    // With --verbose the candidates measured are listed on the error stream, one a line; the one
    // taken is reported on the output.
    std::istringstream lines(made.errors);
    int measured = 0;
    for (std::string line; std::getline(lines, line);) {
      // The commas go first: in "47,608 bytes" the pattern would otherwise match only 608, and a
      // candidate too large could pass for one that fits.
      const double bytes = number(std::regex_replace(line, std::regex(","), ""), "([0-9]+) bytes");
      const double blurred = number(line, "blurred +([0-9.]+) dB");
      // Lines without a blurred figure give -1 and drop out. A candidate of exactly 47608 bytes
      // still fits, since rotela skips only what is greater.
      if (blurred > 0 && bytes <= 47608) {
        EXPECT_GE(chosen, blurred) << line;
        ++measured;
      }
    }
    // At least two candidates must have been compared; with one, the chosen logo would only be
    // measured against itself.
    EXPECT_GT(measured, 1) << made.errors;
  }
}

TEST(LogoMake, RefusesWhatIsNoPictureAndLeavesNoLogo) {
  TempDir dir;
  writeFile(dir / "notes.txt", "not a picture");
  const ProcessResult text = logoTool({"make", "notes.txt"}, dir.path());
  EXPECT_EQ(text.exit_status, 1);
  EXPECT_NE(
      text.errors.find("notes.txt: not a picture; pictures are read as PNG, JPEG, GIF, BMP, WebP, "
                       "TIFF, SVG, HEIC, AVIF, JPEG XL, PPM, TGA or PSD"),
      std::string::npos)
      << text.errors;
  EXPECT_FALSE(exists(dir / "NOTES.RLE"));
  // Exit status 2 is for a command line that cannot be carried out, 1 for a picture that cannot be
  // read. The unknown palette gives 2 although notes.txt is no picture either.
  EXPECT_EQ(logoTool({"make"}, dir.path()).exit_status, 2);
  EXPECT_EQ(logoTool({"make", "--palette", "bright", "notes.txt"}, dir.path()).exit_status, 2);
}

// Every test gets its own copy of the demo drive, so the archive comment and WIN.COM start out the
// same whatever other tests installed.
class LogoDrive : public testing::Test {
 protected:
  LogoDrive() {
    std::filesystem::copy(ROTELA_DEMO_DRIVE, drive_.path(),
                          std::filesystem::copy_options::recursive);
  }
  std::string archive() const { return drive_ / "WINDOWS/RLE/RLE.ZIP"; }
  std::map<std::string, std::string> env() const {
    return {{"DOSDRIVE_C", drive_.path()}, {"ROTELA_SOUND", "none"}};
  }
  ProcessResult rotela() { return runProcess({binaryDir() + "/rotela", "{*}"}, {"/", env(), ""}); }
  // Returns only what unzip printed; its exit status is dropped, so a failed extraction shows up
  // as differing bytes in the caller's comparison.
  std::string unzip(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {hostProgram("unzip", "unzip")};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {".", {}, ""}).output;
  }
  TempDir drive_;
};

TEST_F(LogoDrive, DemoLogosPassCheckSaveTheOneTooLargeOnPurpose) {
  const ProcessResult checked = logoTool({"check"}, "/", env());
  EXPECT_EQ(checked.exit_status, 1);
  // regex_match has to cover the whole output, so a complaint about any of the other four logos
  // would fail the test too. NOISE is padded with three spaces to the eight characters of a DOS
  // name.
  EXPECT_TRUE(std::regex_match(
      checked.output,
      std::regex("C:\\\\windows\\\\rle\\\\rle.zip: NOISE.RLE: rotela skips it, saying \"NOISE   "
                 "\\.RLE filesize of  [0-9]+  greater than 47608: skipping\"\n5 logos checked: 1 "
                 "with problems\n")))
      << checked.output;
}

TEST_F(LogoDrive, CheckNamesEachBrokenMemberAndPassesAGoodArchive) {
  TempDir work;
  ASSERT_EQ(runProcess({hostProgram("unzip", "unzip"), "-q", archive(), "-d", work.path()}, {})
                .exit_status,
            0);
  std::string rle8 = *readFile(work / "CHECKS.RLE");
  // In a BMP file, offset 28 holds the bits per pixel and offset 30 the low byte of the
  // compression, where 1 means RLE8. Only the header changes; the pixel data stays as it was.
  rle8[28] = 8;
  rle8[30] = 1;
  writeFile(work / "bad/RLE8.RLE", rle8);
  writeFile(work / "bad/PICTURE.RLE", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  // Nine letters before the dot, one more than a DOS name holds: the message expected below has it
  // cut to NINELETT.
  writeFile(work / "bad/NINELETTR.RLE", *readFile(work / "FRAME.RLE"));
  writeFile(work / "bad/frame.rle", *readFile(work / "FRAME.RLE"));
  writeFile(work / "bad/FRAME.RLE", *readFile(work / "FRAME.RLE"));
  const std::string bad = work / "bad.zip";
  // The order of the names matters: frame.rle goes in before FRAME.RLE, so the lower-case member
  // is the one installed and the other is reported.
  ASSERT_EQ(runProcess({hostProgram("zip", "zip"), "-q", "-X", bad, "RLE8.RLE", "PICTURE.RLE",
                        "NINELETTR.RLE", "frame.rle", "FRAME.RLE"},
                       {work / "bad", {}, ""})
                .exit_status,
            0);
  // A good logo in a method PKUNZIP does not extract, from 7-Zip.
  writeFile(work / "bz/BZIP.RLE", *readFile(work / "CHECKS.RLE"));
  // The names say bzip, but the method is Deflate64, and that is what the expected message names.
  const std::string bzip = work / "bzip.zip";
  ASSERT_EQ(
      runProcess({hostProgram("7z", "p7zip-full"), "a", "-tzip", "-mm=Deflate64", bzip, "BZIP.RLE"},
                 {work / "bz", {}, ""})
          .exit_status,
      0);
  // Five members in the first archive and one in the second make the 6 checked; only frame.rle has
  // nothing against it, which leaves 5 with problems.
  const ProcessResult broken = logoTool({"check", bad, bzip}, work.path());
  EXPECT_EQ(broken.exit_status, 1);
  for (const std::string expected :
       {": RLE8.RLE: compressed as RLE8, not RLE4",
        ": PICTURE.RLE: not a BMP file: it is a PNG picture",
        ": NINELETTR.RLE: rotela skips it, saying \"NINELETT.RLE "
        "name not usable in a command line: skipping\"",
        ": FRAME.RLE: rotela installs FRAME.RLE from the member "
        "frame.rle, so this one is never installed",
        ": BZIP.RLE: rotela skips it, saying \"BZIP    .RLE is compressed with Deflate64: "
        "skipping\"",
        "6 logos checked: 5 with problems"}) {
    EXPECT_NE(broken.output.find(expected), std::string::npos) << expected << "\n" << broken.output;
  }
  // check takes loose logo files as well as archives.
  const ProcessResult fine =
      logoTool({"check", work / "CHECKS.RLE", work / "SUNSET.RLE"}, work.path());
  EXPECT_EQ(fine.exit_status, 0) << fine.output;
  EXPECT_NE(fine.output.find("2 logos checked: all good"), std::string::npos) << fine.output;
}

TEST_F(LogoDrive, AddKeepsTheRestByteForByteAndTheNextRunsInstallTheNewLogo) {
  ASSERT_EQ(rotela().exit_status, 0);  // installs CHECKS.RLE, the comment says so
  // Read after the run, so that it names CHECKS.RLE: add must keep this comment, or the next run
  // would lose its place in the rotation.
  const std::string comment = unzip({"-zq", archive()});
  std::map<std::string, std::string> before;
  for (const std::string name :
       {"SUNSET.RLE", "CHECKS.RLE", "RINGS.RLE", "FRAME.RLE", "NOISE.RLE"}) {
    before[name] = unzip({"-p", archive(), name});
  }
  TempDir pictures;
  ASSERT_EQ(runProcess({python(), ROTELA_LOGO_ORACLE, "draw", pictures.path()}, {}).exit_status, 0);
  // The new name decides the place in the order: Daisy.gif becomes DAISY.RLE, which sorts between
  // CHECKS.RLE and FRAME.RLE.
  std::filesystem::rename(pictures / "flat.gif", pictures / "Daisy.gif");
  const ProcessResult added = logoTool({"add", archive(), pictures / "Daisy.gif"}, pictures.path());
  ASSERT_EQ(added.exit_status, 0) << added.errors;
  EXPECT_EQ(unzip({"-zq", archive()}), comment);
  for (const auto& [name, bytes] : before) EXPECT_EQ(unzip({"-p", archive(), name}), bytes) << name;
  EXPECT_EQ(runProcess({hostProgram("unzip", "unzip"), "-tq", archive()}, {}).exit_status, 0);
  // Only members with problems are named, so DAISY must not appear. The exit status is not looked
  // at, because NOISE.RLE is still too large.
  EXPECT_EQ(logoTool({"check", archive()}, "/").output.find("DAISY"), std::string::npos);
  // CHECKS, then DAISY: the new logo takes its place in the order.
  ASSERT_EQ(rotela().exit_status, 0);
  EXPECT_EQ(unzip({"-zq", archive()}), "DAISY.RLE \n");
  const std::string daisy = unzip({"-p", archive(), "DAISY.RLE"});
  const std::string win_com = *readFile(drive_ / "WINDOWS/WIN.COM");
  // The logo is the last part of WIN.COM, so the file's tail must equal the member byte for byte.
  EXPECT_EQ(win_com.substr(win_com.size() - daisy.size()), daisy);
}

TEST_F(LogoDrive, AddMakesAMissingArchiveThatTheNextRunTakesFrom) {
  std::filesystem::remove(archive());
  TempDir pictures;
  ASSERT_EQ(runProcess({python(), ROTELA_LOGO_ORACLE, "draw", pictures.path()}, {}).exit_status, 0);
  // The pictures are given with flat.gif first, so DRAWING.RLE being installed first shows that
  // the order of the arguments does not decide.
  const ProcessResult added = logoTool(
      {"add", archive(), pictures / "flat.gif", pictures / "drawing.png"}, pictures.path());
  ASSERT_EQ(added.exit_status, 0) << added.errors;
  EXPECT_EQ(runProcess({hostProgram("unzip", "unzip"), "-tq", archive()}, {}).exit_status, 0);
  const ProcessResult checked = logoTool({"check", archive()}, "/");
  EXPECT_EQ(checked.exit_status, 0) << checked.output;
  EXPECT_NE(checked.output.find("2 logos checked: all good"), std::string::npos) << checked.output;
  ASSERT_EQ(rotela().exit_status, 0);
  EXPECT_EQ(unzip({"-zq", archive()}), "DRAWING.RLE \n");  // the first in rotela's order
  const std::string logo = unzip({"-p", archive(), "DRAWING.RLE"});
  const std::string win_com = *readFile(drive_ / "WINDOWS/WIN.COM");
  // Without this, a WIN.COM shorter than the logo would make the subtraction below wrap round, and
  // substr would throw.
  ASSERT_GT(win_com.size(), logo.size());
  EXPECT_EQ(win_com.substr(win_com.size() - logo.size()), logo);
}

TEST_F(LogoDrive, CurrentFollowsTheRotationsAndNoticesAWinComChangedByHand) {
  // Each round is one more run on the same drive. After FRAME.RLE comes RINGS.RLE: NOISE.RLE,
  // between them by name, is too large and is passed over.
  for (const auto& [installed, next] : std::vector<std::pair<std::string, std::string>>{
           {"CHECKS.RLE", "FRAME.RLE"}, {"FRAME.RLE", "RINGS.RLE"}, {"RINGS.RLE", "SUNSET.RLE"}}) {
    ASSERT_EQ(rotela().exit_status, 0);
    const ProcessResult current = logoTool({"current"}, "/", env());
    EXPECT_EQ(current.exit_status, 0) << current.output;
    EXPECT_NE(current.output.find("Installed: " + installed + "\nWIN.COM: ends with " + installed),
              std::string::npos)
        << current.output;
    EXPECT_NE(current.output.find("Next: " + next + "\n"), std::string::npos) << current.output;
  }
  std::string win_com = *readFile(drive_ / "WINDOWS/WIN.COM");
  // The tenth byte from the end lies within the logo. XOR with a value other than 0 is sure to
  // change it, and the file keeps its length.
  win_com[win_com.size() - 10] ^= 0x55;
  writeFile(drive_ / "WINDOWS/WIN.COM", win_com);
  const ProcessResult changed = logoTool({"current"}, "/", env());
  EXPECT_EQ(changed.exit_status, 1);
  EXPECT_NE(changed.output.find("WIN.COM: does not end with RINGS.RLE"), std::string::npos)
      << changed.output;
}

TEST_F(LogoDrive, ShowWritesTheInstalledLogoAndRefusesWithoutATerminal) {
  TempDir out;
  // The member is RINGS.RLE; it is found by its name in lower case.
  ASSERT_EQ(logoTool({"show", archive(), "rings.rle", "-o", out / "r.png"}, "/").exit_status, 0);
  // A PNG file starts with the byte 0x89, so the letters are at 1 to 3.
  EXPECT_EQ(readFile(out / "r.png")->substr(1, 3), "PNG");
  // The output is captured here and is no terminal, so without -o there is nowhere to draw.
  const ProcessResult piped = logoTool({"show", archive()}, "/");
  EXPECT_EQ(piped.exit_status, 1);
  EXPECT_NE(piped.errors.find("give -o OUT.PNG"), std::string::npos) << piped.errors;
  EXPECT_EQ(logoTool({"show", archive(), "MISSING.RLE", "-o", out / "m.png"}, "/").exit_status, 1);
}

TEST_F(LogoDrive, ShowDrawsTheLogoOnATerminalAndLeavesItUsable) {
  if (!onPath("tmux")) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  // The script compares the terminal modes before and after show, and prints "kept" only if they
  // are equal. The sleep holds the window open while its rows and cells are read.
  writeFile(dir / "show.sh", "cd '" + dir.path() + "'\nmodes=$(stty -g)\n'" + binaryDir() +
                                 "/rotela-logo' show '" + archive() + "' rings.rle\nstatus=$?\n" +
                                 "[ \"$modes\" = \"$(stty -g)\" ] && kept=kept\n" +
                                 "echo \"shown $status $kept\"\nexec sleep 60\n");
  TmuxWindow window(80, 25, dir / "show.sh");
  // The last row with text, or an empty string while the window is still blank, so that it can be
  // polled from the start.
  auto lastRow = [&] {
    const std::vector<std::string> rows = window.rows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      if (!row->empty()) return *row;
    }
    return std::string();
  };
  // The "shown" line is printed after rotela-logo has ended, so once it is there the drawing is
  // complete.
  ASSERT_TRUE(waitUntil([&] { return lastRow().starts_with("shown"); })) << lastRow();
  EXPECT_EQ(lastRow(), "shown 0 kept");
  std::vector<std::vector<Cell>> cells = window.cells();
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  ASSERT_FALSE(cells.empty());
  // Some rows of the drawing: block characters (U+2580 to U+259F) or cells of
  // colour, whichever of them chafa takes for this terminal.
  int drawn_rows = 0;
  // The last row left is the "shown" line, so the loop stops before it.
  for (std::size_t y = 0; y + 1 < cells.size(); ++y) {
    bool drawn = false;
    for (const Cell& cell : cells[y]) {
      // U+2580 is E2 96 80 in UTF-8 and U+259F is E2 96 9F, so the first two bytes are enough to
      // recognise a block character.
      drawn = drawn || cell.glyph.starts_with("\xE2\x96") || cell.background != 0;
    }
    // Adds 1 for a row with anything drawn in it, however many cells that is.
    drawn_rows += drawn;
  }
  EXPECT_GE(drawn_rows, 10);
  // The line after the drawing is plain text in the terminal's own colours.
  const std::vector<Cell>& after = cells.back();
  // A colour that show had left switched on would carry over into this line.
  for (const Cell& cell : after) {
    EXPECT_EQ(cell.foreground, 0) << cell.glyph;
    EXPECT_EQ(cell.background, 0) << cell.glyph;
  }
}

}  // namespace
}  // namespace rotela::test
