// rotela-logo sheet on a copy of the demo drive after a rotation: the sheet's
// PNG read back with Pillow, each logo where the layout puts it, and the marks
// those of the logo installed, the one the next run installs, and the skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "logo/bmp.h"
#include "logo/contact_sheet.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

using namespace logo::sheet;

// Draws contact sheets with the built rotela-logo and checks single pixels at places worked out
// from the layout constants of logo::sheet. The PNG goes through Pillow into a raw file and from
// there into Decoded, so the project's own code takes no part in reading it. Each test has a fresh
// copy of the demo drive, and run() points the programs at it, so rotations change the copy alone.
// A sheet must be drawn between two rotations, because its marks tell of the one before and the
// one to come.
struct Decoded {
  int width = 0, height = 0;
  std::string rgb;
  // Rows follow one another without padding, three bytes a pixel: in a picture 100 wide, (2, 1)
  // begins at byte 306. The range is not checked. The casts keep bytes above 127 from turning
  // negative where char is signed.
  [[nodiscard]] logo::Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
            static_cast<std::uint8_t>(rgb[i + 2])};
  }
};

// The PNG as Pillow decodes it.
Decoded decodedByPillow(const std::string& png, const std::string& dir) {
  const std::string raw = dir + "/sheet.rgb";
  const ProcessResult decoded =
      runProcess({"/usr/bin/python3", "-c",
                  "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                  "open(sys.argv[2], 'wb').write(b'%d %d\\n' % im.size + im.tobytes())\n",
                  png, raw},
                 {});
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The fallback
  // below then yields an empty picture if the file was not written.
  EXPECT_EQ(decoded.exit_status, 0) << decoded.errors;
  const std::string bytes = readFile(raw).value_or("0 0\n");
  Decoded out;
  std::istringstream(bytes) >> out.width >> out.height;
  // Only the first line break ends the header; later bytes of value 10 are pixels.
  out.rgb = bytes.substr(bytes.find('\n') + 1);
  EXPECT_EQ(out.rgb.size(), static_cast<std::size_t>(out.width) * out.height * 3);
  return out;
}

class LogoSheet : public testing::Test {
 protected:
  LogoSheet() {
    std::filesystem::copy(ROTELA_DEMO_DRIVE, drive_.path(),
                          std::filesystem::copy_options::recursive);
  }
  ProcessResult run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {"/", {{"DOSDRIVE_C", drive_.path()}, {"ROTELA_SOUND", "none"}}, ""});
  }
  std::string unzip(const std::vector<std::string>& args) {
    // Only the output is passed on, so a failed unzip shows up as text that does not match.
    return run(hostProgram("unzip", "unzip"), args).output;
  }
  std::string archive() const { return drive_ / "WINDOWS/RLE/RLE.ZIP"; }
  TempDir drive_;
};

TEST_F(LogoSheet, ShowsEveryLogoWhereTheLayoutSaysWithTheRotationsMarks) {
  if (!exists("/usr/bin/python3")) GTEST_SKIP() << "python3-pil is not installed";
  ASSERT_EQ(run(binaryDir() + "/rotela", {"{*}"}).exit_status, 0);
  // unzip -z prints the archive's comment, which is compared with the members' names below. It is
  // read now because the second rotation changes it.
  const std::string installed = unzip({"-zq", archive()});
  TempDir out;
  // The drive's archive without an operand.
  const ProcessResult made = run(binaryDir() + "/rotela-logo", {"sheet", "-o", out / "s.png"});
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  const Decoded sheet = decodedByPillow(out / "s.png", out.path());

  std::vector<std::string> members;
  std::istringstream listing(unzip({"-Z1", archive()}));
  for (std::string name; std::getline(listing, name);) members.push_back(name);
  ASSERT_EQ(members.size(), 5u);
  // A cell is the thumbnail with its frame on both sides, and the label beneath. Gaps stand before
  // the first cell and after each one, and the five logos take two rows.
  const int cell_width = kThumbWidth + 2 * kFrame, cell_height = kThumbHeight + 2 * kFrame + kLabel;
  EXPECT_EQ(sheet.width, kGap + kColumns * (cell_width + kGap));
  EXPECT_EQ(sheet.height, kTitle + kGap + 2 * (cell_height + kGap));

  // The next run installs the logo marked next.
  ASSERT_EQ(run(binaryDir() + "/rotela", {"{*}"}).exit_status, 0);
  // Read after the sheet was drawn, so it tells whether the mark foretold the right logo.
  const std::string next = unzip({"-zq", archive()});
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string& name = members[i];
    SCOPED_TRACE(name);
    const Point origin = pictureOrigin(static_cast<int>(i));
    const bool skipped = name == "NOISE.RLE";  // too large, on purpose
    // The middle of the frame's left side, half-way down the thumbnail, clear of corners and
    // picture.
    const logo::Rgb mark = sheet.at(origin.x - kFrame / 2, origin.y + kThumbHeight / 2);
    // The skipped logo is tested first, and a logo with no part in the rotation has plain
    // background where a frame would be.
    const logo::Rgb expected_mark = skipped                     ? kSkipped
                                    : name + " \n" == installed ? kInstalled
                                    : name + " \n" == next      ? kNext
                                                                : kBackground;
    EXPECT_EQ(mark, expected_mark);

    // The picture at half size: each pixel the mean of the logo's four.
    const logo::RgbImage logo = logo::decodeBmp(unzip({"-p", archive(), name}));
    long difference = 0;
    int brightest = 0;
    for (int y = 0; y < kThumbHeight; ++y) {
      for (int x = 0; x < kThumbWidth; ++x) {
        const logo::Rgb shown = sheet.at(origin.x + x, origin.y + y);
        for (int c = 0; c < 3; ++c) {
          int sum = 0;
          // d / 2 picks the row and d % 2 the column, so the thumbnail's pixel (10, 5) is held
          // against the logo's (20, 10), (21, 10), (20, 11) and (21, 11).
          for (int d = 0; d < 4; ++d) {
            sum +=
                logo.rgb[((static_cast<std::size_t>(2 * y + d / 2)) * logo.width + 2 * x + d % 2) *
                             3 +
                         c];
          }
          const int value = c == 0 ? shown.r : c == 1 ? shown.g : shown.b;
          difference += std::abs(value - sum / 4);
          brightest = std::max(brightest, value);
        }
      }
    }
    if (skipped) {
      EXPECT_LT(brightest, 160) << "a skipped logo is dimmed";
    } else {
      // The mean difference for each colour value, on a scale of 255, which leaves room for
      // rounding and another way of scaling.
      EXPECT_LT(difference / (kThumbWidth * kThumbHeight * 3.0), 6.0);
    }
    // Its name is written below it.
    int text = 0;
    // Counts the pixels unlike the background in a strip 30 rows high below the frame. That some
    // text is there is checked, not what it says.
    for (int y = origin.y + kThumbHeight + kFrame; y < origin.y + kThumbHeight + kFrame + 30; ++y) {
      for (int x = origin.x - kFrame; x < origin.x + kThumbWidth + kFrame; ++x) {
        text += sheet.at(x, y) != kBackground;
      }
    }
    EXPECT_GT(text, 100);
  }
  EXPECT_EQ(run(binaryDir() + "/rotela-logo", {"sheet", archive()}).exit_status, 2);  // no -o
}

TEST_F(LogoSheet, DrawsNamesThatReadAsMarkupAndMembersThatAreNoPicture) {
  if (!exists("/usr/bin/python3")) GTEST_SKIP() << "python3-pil is not installed";
  TempDir work;
  // The bytes are those of a good logo, so its name alone can be the cause of the skipped mark.
  writeFile(work / "A&<B.RLE", unzip({"-p", archive(), "CHECKS.RLE"}));
  // A PNG signature with no PNG behind it: it looks like a picture by its first bytes but cannot
  // be decoded.
  writeFile(work / "PIC.RLE", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  ASSERT_EQ(runProcess({hostProgram("zip", "zip"), "-q", "-X", "L.ZIP", "A&<B.RLE", "PIC.RLE"},
                       {work.path(), {}, ""})
                .exit_status,
            0);
  const ProcessResult made =
      run(binaryDir() + "/rotela-logo", {"sheet", work / "L.ZIP", "-o", work / "s.png"});
  ASSERT_EQ(made.exit_status, 0) << made.errors;
  const Decoded sheet = decodedByPillow(work / "s.png", work.path());
  // With two members the sheet is two columns wide, not kColumns.
  EXPECT_EQ(sheet.width, kGap + 2 * (kThumbWidth + 2 * kFrame + kGap));
  // The run skips a name with "&"; a member that is no logo is next, and a black box.
  EXPECT_EQ(sheet.at(pictureOrigin(0).x - 1, pictureOrigin(0).y), kSkipped);
  // One pixel left of the picture lies in its frame. The members keep the order in which zip was
  // given them.
  EXPECT_EQ(sheet.at(pictureOrigin(1).x - 1, pictureOrigin(1).y), kNext);
  // The outer parentheses keep the commas within the braces from splitting the macro's arguments.
  EXPECT_EQ(sheet.at(pictureOrigin(1).x + 5, pictureOrigin(1).y + 5), (logo::Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace rotela::test
