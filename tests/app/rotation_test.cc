// Whole rotations in this process, with stand-ins for the archive tools.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_fixture.h"

namespace rotela {
namespace {

using test::kEmptyCatalogue;
using test::kReportPrefix;
using test::memberLine;

class RotationTest : public test::RunFixture {
 protected:
  RotationTest() {
    test::writeFile(drive_ / "WINDOWS/WINCOM.SAV", "com");
    test::writeFile(drive_ / "WINDOWS/SYSTEM/VGALOGO.LGO", "lgo");
    runner_.action = [this](std::string_view command) {
      if (command.starts_with("pkunzip -v")) test::writeFile(drive_ / "TEMP.$$$", listing_);
      if (command.starts_with("PKUNZIP ") && extracts_) {
        // PKUNZIP archive member > nul
        std::istringstream words{std::string(command)};
        std::string tool, archive, member;
        words >> tool >> archive >> member;
        test::writeFile(drive_ / member, "image");
      }
      if (command.starts_with("COPY /B") && rebuilds_) {
        const std::string image = std::string(command.substr(command.rfind('+') + 1));
        const auto piece = [this](const std::string& path) {
          return test::readFile(drive_ / path).value_or("");
        };
        const std::string member = image.substr(0, image.find(' '));
        // As COPY does, a missing source leaves the destination as it was.
        if (test::exists(drive_ / member))
          test::writeFile(drive_ / "WINDOWS/WIN.COM", piece("WINDOWS/SYSTEM/WIN.CNF") +
                                                          piece("WINDOWS/SYSTEM/VGALOGO.LGO") +
                                                          piece(member));
      }
    };
  }
  std::string listing_ = "Searching ZIP: RLE.ZIP - B.RLE \r\n";
  bool extracts_ = true;
  bool rebuilds_ = true;
};

TEST_F(RotationTest, InstallsTheNextNameAndReportsTheOversizeOnes) {
  listing_ += memberLine(100, "c.rle") + memberLine(50000, "big.rle") + memberLine(200, "a.rle") +
              memberLine(47609, "LOGOS/huge.RLE") + memberLine(300, "b.rle") +
              memberLine(1, "x|y.rle");
  EXPECT_EQ(run("\\logos"), 0);
  EXPECT_EQ(afterBanner(),
            "BIG     .RLE filesize of  50000  greater than 47608: skipping\r\n"
            "LOGOS/HU.RLE filesize of  47609  greater than 47608: skipping\r\n"
            "X|Y     .RLE name not usable in a command line: skipping\r\n");
  EXPECT_EQ(runner_.commands,
            (std::vector<std::string>{
                "pkunzip -v \\LOGOS\\rle.zip > temp.$$$",
                "ECHO C.RLE | PKZIP -Z \\LOGOS\\RLE > nul", "PKUNZIP \\LOGOS\\RLE C.RLE > nul",
                "COPY /B \\windows\\system\\win.cnf+\\windows\\system\\vgalogo.lgo+C.RLE "
                "\\windows\\WIN.COM > nul"}));
  EXPECT_FALSE(test::exists(drive_ / "C.RLE"));
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
}

TEST_F(RotationTest, QuietRunShowsNoOversizeMessages) {
  listing_ += memberLine(50000, "BIG.RLE") + memberLine(10, "A.RLE");
  EXPECT_EQ(run("{*}"), 0);
  EXPECT_EQ(output_.bytes, "");
  EXPECT_EQ(runner_.commands.size(), 4u);
}

TEST_F(RotationTest, EmptyCatalogueEndsWithItsMessageEvenWhenQuiet) {
  listing_ += memberLine(50000, "BIG.RLE");
  EXPECT_EQ(run("{*}d:\\x"), 0);
  EXPECT_EQ(output_.bytes, "<alert>No RLE's found -- check command line = D:\\X\\\r\n");
  EXPECT_EQ(runner_.commands.size(), 1u);
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
}

TEST_F(RotationTest, FiftyNamesAreKeptAndTheRestDropped) {
  listing_ = "Searching ZIP: RLE.ZIP - N50.RLE\r\n";
  for (int i = 1; i <= 51; ++i) listing_ += memberLine(10, "N" + std::to_string(10 + i) + ".RLE");
  listing_ += memberLine(60000, "LATE.RLE");
  listing_ += "Searching ZIP: RLE.ZIP - N60.RLE\r\n";  // the last comment line wins
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(afterBanner(), "LATE    .RLE filesize of  60000  greater than 47608: skipping\r\n");
  // N60 is the 50th name; N61 was dropped, so the choice wraps round.
  EXPECT_EQ(runner_.commands[1], "ECHO N11.RLE | PKZIP -Z \\windows\\rle\\RLE > nul");
}

// WIN.COM that is not the three files joined: the comment goes back to what it
// was, so the next run tries the same logo again, unless the image could not
// be extracted at all; then the comment moves past it.
TEST_F(RotationTest, LogoNotRebuiltIntoWinComIsNotInstalled) {
  struct Case {
    const char* name;
    std::string comment_line;
    bool extracts, rebuilds;
    std::string logo, restore;
  };
  const Case cases[] = {
      {"image not extracted", "Searching ZIP: RLE.ZIP - B.RLE \r\n", false, true, "C.RLE", ""},
      {"copy did nothing", "Searching ZIP: RLE.ZIP - B.RLE \r\n", true, false, "C.RLE",
       "ECHO B.RLE | PKZIP -Z \\windows\\rle\\RLE > nul"},
      {"no comment before", "", true, false, "A.RLE", "PKZIP -Z \\windows\\rle\\RLE < nul > nul"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    output_.bytes.clear();
    runner_.commands.clear();
    listing_ = c.comment_line + memberLine(10, "A.RLE") + memberLine(10, "C.RLE");
    extracts_ = c.extracts;
    rebuilds_ = c.rebuilds;
    EXPECT_EQ(run("{*}"), 0);
    EXPECT_EQ(output_.bytes, "<alert>WIN.COM not rebuilt -- " + c.logo + " not installed\r\n");
    ASSERT_EQ(runner_.commands.size(), c.restore.empty() ? 4u : 5u);
    if (!c.restore.empty()) {
      EXPECT_EQ(runner_.commands[4], c.restore);
    }
    EXPECT_EQ(test::readFile(drive_ / "WINDOWS/WIN.COM"), "com");
    EXPECT_FALSE(test::exists(drive_ / c.logo));
    EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
  }
}

TEST_F(RotationTest, CommandLineLengthLimit) {
  listing_ += memberLine(10, "ABC.RLE");
  // A directory of 91 characters makes the first install line 124 long; 92 is one too many.
  const std::string dir91 = "\\" + std::string(89, 'D') + "\\";
  EXPECT_EQ(run("{*}" + dir91), 0);
  EXPECT_EQ(runner_.commands.size(), 4u);
  runner_.commands.clear();
  EXPECT_EQ(run("{*}\\" + std::string(90, 'D') + "\\"), 0);
  EXPECT_EQ(output_.bytes, kReportPrefix + " 5    @ Line =  300 \r\n \r\n");
  EXPECT_EQ(runner_.commands.size(), 1u);
  // 96 characters or more: the listing line itself is too long.
  output_.bytes.clear();
  runner_.commands.clear();
  EXPECT_EQ(run("{*}\\" + std::string(94, 'D') + "\\"), 0);
  EXPECT_EQ(output_.bytes, kReportPrefix + " 5    @ Line =  200 \r\n \r\n");
  EXPECT_TRUE(runner_.commands.empty());
}

TEST_F(RotationTest, LogoDirWithInterpreterSyntaxIsRefusedBeforeAnyCommand) {
  EXPECT_EQ(run("{*}\\x>y"), 0);
  EXPECT_EQ(output_.bytes, "<alert>Logo directory not usable -- check command line = \\X>Y\\\r\n");
  EXPECT_TRUE(runner_.commands.empty());
}

// The interpreter takes a tab for a blank, so it adds no syntax: the directory
// is listed as it is, and a listing without members ends the run.
TEST_F(RotationTest, TabBeforeTheLogoDirIsKept) {
  EXPECT_EQ(run("{*}\tlogos"), 0);
  EXPECT_EQ(output_.bytes, "<alert>No RLE's found -- check command line = \\\tLOGOS\\\r\n");
  EXPECT_EQ(runner_.commands,
            (std::vector<std::string>{"pkunzip -v \\\tLOGOS\\rle.zip > temp.$$$"}));
}

TEST_F(RotationTest, FailureWhileReadingTheListingStillLetsTheFinishRemoveIt) {
  struct Case {
    std::string listing;
    std::string report;
  };
  const Case cases[] = {
      {"Searching ZIP: RLE.ZIP -", " 5    @ Line =  300 "},
      {"1D999" + std::string(56, ' ') + "HUGE.RLE\r\n", " 6    @ Line =  300 "},
      {std::string(32767, 'x'), " 5    @ Line =  300 "},
  };
  for (const Case& c : cases) {
    output_.bytes.clear();
    listing_ = c.listing;
    EXPECT_EQ(run("{*}"), 0);
    EXPECT_EQ(output_.bytes, kReportPrefix + c.report + "\r\n \r\n");
    EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
  }
}

}  // namespace
}  // namespace rotela
