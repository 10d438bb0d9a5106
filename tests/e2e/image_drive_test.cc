// Drives that are FAT disk images, end to end with the built programs: images
// made by mkfs.fat, sfdisk and mcopy, rotated by rotela, read back by mtools,
// fsck.fat and DOSBox; and the images that must be refused, left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/fat_image.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

const std::string kWinCnf = std::string("CNF\x1a\0", 5) + std::string(3000, 'c');
const std::string kVgaLogo = std::string("LGO\0\x1a", 5) + std::string(700, 'v');
const std::string kFirstWinCom = "the first WIN.COM";

std::string logo(char fill, std::size_t size) {
  return std::string("RLE\x1a", 4) + std::string(size - 4, fill);
}

// Logos a, b and c in the archive (big is too large), sorted a, b, c.
const std::vector<std::pair<std::string, std::string>> kLogos = {{"b.rle", logo('b', 9000)},
                                                                 {"big.rle", logo('g', 50000)},
                                                                 {"a.rle", logo('a', 47608)},
                                                                 {"c.rle", logo('c', 10)}};

std::string logoBytes(const std::string& name) {
  for (const auto& [member, bytes] : kLogos) {
    if (member == name + ".rle") return bytes;
  }
  return "";
}

// The drive's files, and some that no run may touch.
std::map<std::string, std::string> driveFiles() {
  return {{"WINDOWS/SYSTEM/WIN.CNF", kWinCnf},
          {"WINDOWS/SYSTEM/VGALOGO.LGO", kVgaLogo},
          {"WINDOWS/WIN.COM", kFirstWinCom},
          {"WINDOWS/RLE/RLE.ZIP", zipOf(kLogos)},
          {"WINDOWS/WIN.INI", "[windows]\r\n"},
          {"AUTOEXEC.BAT", "@ECHO OFF\r\n"},
          {"DOS/Long File Name.txt", std::string(5000, 'l')}};
}

ProcessResult rotela(const std::map<std::string, std::string>& env,
                     const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {binaryDir() + "/rotela"};
  argv.insert(argv.end(), args.begin(), args.end());
  TempDir elsewhere;
  return runProcess(argv, {elsewhere.path(), env, ""});
}

// The same files in a host folder, for the output that a folder drive gives.
class FolderDrive {
 public:
  explicit FolderDrive(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) writeFile(dir_ / name, bytes);
  }
  ProcessResult run(const std::vector<std::string>& args = {}) const {
    return rotela({{"DOSDRIVE_C", dir_.path()}, {"ROTELA_SOUND", "none"}}, args);
  }
  [[nodiscard]] std::string path(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

// The image's folder holds the image alone: no temporary image is left.
testing::AssertionResult aloneInItsFolder(const FatImage& image) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(image.folder())) {
    if (entry.path() != image.path()) others.push_back(entry.path().filename());
  }
  if (others.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "left beside the image: " << others.front();
}

class ImageDrive : public testing::TestWithParam<ImageLayout> {};

TEST_P(ImageDrive, SuccessiveRunsInstallEveryLogoInOrderAsOnAFolderDrive) {
  FatImage image(GetParam(), driveFiles());
  FolderDrive folder(driveFiles());
  const auto others = [&] {
    auto files = image.files();
    for (const char* run_file :
         {"/WINDOWS/WIN.COM", "/WINDOWS/RLE/RLE.ZIP", "/WINDOWS/WINCOM.SAV"}) {
      files.erase(run_file);
    }
    return files;
  };
  const std::map<std::string, std::string> untouched = others();
  const std::string before_partition = image.bytes().substr(0, 1 << 20);

  for (const std::string expected : {"a", "b", "c", "a"}) {
    SCOPED_TRACE("run installing " + expected);
    const ProcessResult on_image = rotela(image.env());
    const ProcessResult on_folder = folder.run();
    EXPECT_EQ(on_image.exit_status, 0) << on_image.errors;
    EXPECT_EQ(on_image.output, on_folder.output);
    EXPECT_EQ(on_image.errors, "");
    EXPECT_EQ(image.file("WINDOWS/WIN.COM"), kWinCnf + kVgaLogo + logoBytes(expected));
    EXPECT_EQ(image.file("WINDOWS/WINCOM.SAV"), kFirstWinCom);
    EXPECT_EQ(image.file("WINDOWS/WIN.COM"), readFile(folder.path("WINDOWS/WIN.COM")));
    EXPECT_TRUE(image.clean());
    EXPECT_TRUE(aloneInItsFolder(image));
    EXPECT_TRUE(others() == untouched) << "a file that no run touches has changed";
  }
  // Outside the drive's partition nothing moved: the table and partition 1.
  if (GetParam() == ImageLayout::partitioned) {
    EXPECT_TRUE(image.bytes().substr(0, 1 << 20) == before_partition);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageDrive,
                         testing::Values(ImageLayout::floppy, ImageLayout::partitioned,
                                         ImageLayout::fat32, ImageLayout::fixed_vhd),
                         [](const auto& info) { return layoutName(info.param); });

// DOSBox mounts the rotated image as its own drive and finds the new WIN.COM.
TEST(ImageDriveInDosBox, ImgmountSeesTheNewWinCom) {
  const std::string dosbox = hostProgram("dosbox", "dosbox");
  FatImage image(ImageLayout::floppy, driveFiles());
  ASSERT_EQ(rotela(image.env()).exit_status, 0);
  TempDir out, home;
  const ProcessResult result = runProcess(
      {dosbox, "-noautoexec", "-c", "imgmount d " + image.path() + " -t floppy", "-c",
       "mount e " + out.path(), "-c", "dir d:\\windows > e:\\dir.txt", "-c",
       "copy d:\\windows\\win.com e:\\win.com", "-c", "exit"},
      {home.path(),
       {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"HOME", home.path()}},
       ""});
  ASSERT_EQ(result.exit_status, 0) << result.output << result.errors;
  const std::string expected = kWinCnf + kVgaLogo + logoBytes("a");
  ASSERT_EQ(expected.size(), 51318u);
  EXPECT_EQ(readFile(out / "WIN.COM"), expected);
  const std::string listing = readFile(out / "DIR.TXT").value_or("");
  EXPECT_NE(listing.find("WIN      COM             51,318"), std::string::npos) << listing;
}

// A read-only WIN.COM in the image is read-only to the run, as in a folder.
TEST(ImageDriveAttributes, ReadOnlyWinComIsReadOnlyToTheRun) {
  FatImage image(ImageLayout::floppy, driveFiles());
  ASSERT_EQ(image.mtools({"mattrib", "+r", "::/WINDOWS/WIN.COM"}), 0);
  FolderDrive folder(driveFiles());
  chmod(folder.path("WINDOWS/WIN.COM").c_str(), 0444);
  const ProcessResult on_image = rotela(image.env(), {"{*}"});
  EXPECT_EQ(on_image.output, folder.run({"{*}"}).output);
  EXPECT_EQ(image.file("WINDOWS/WIN.COM"), kFirstWinCom);
  EXPECT_EQ(image.file("WINDOWS/WIN.COM"), readFile(folder.path("WINDOWS/WIN.COM")));
  EXPECT_TRUE(image.clean());
}

// A rebuilt WIN.COM keeps the hidden and system attributes it had.
TEST(ImageDriveAttributes, HiddenAndSystemStayOnARebuiltWinCom) {
  FatImage image(ImageLayout::floppy, driveFiles());
  ASSERT_EQ(image.mtools({"mattrib", "+h", "+s", "::/WINDOWS/WIN.COM"}), 0);
  ASSERT_EQ(rotela(image.env()).exit_status, 0);
  EXPECT_EQ(image.file("WINDOWS/WIN.COM"), kWinCnf + kVgaLogo + logoBytes("a"));
  const ProcessResult listing =
      runProcess({hostProgram("mattrib", "mtools"), "-i", image.path(), "::/WINDOWS/WIN.COM"},
                 {".", {{"MTOOLS_SKIP_CHECK", "1"}}, ""});
  EXPECT_NE(listing.output.find("SH"), std::string::npos) << listing.output;
  EXPECT_TRUE(image.clean());
}

// rotela-logo reads an image drive as rotela does, and never changes it.
TEST(ImageDriveLogoTool, CurrentReadsTheImageAndLeavesItAsItWas) {
  FatImage image(ImageLayout::partitioned, driveFiles());
  ASSERT_EQ(rotela(image.env()).exit_status, 0);
  const std::string rotated = image.bytes();
  TempDir elsewhere;
  const ProcessResult current =
      runProcess({binaryDir() + "/rotela-logo", "current"}, {elsewhere.path(), image.env(), ""});
  EXPECT_EQ(current.exit_status, 0) << current.errors;
  EXPECT_EQ(current.output,
            "Installed: A.RLE\nWIN.COM: ends with A.RLE, 47,608 bytes\nNext: B.RLE\n");
  EXPECT_TRUE(image.bytes() == rotated) << "rotela-logo changed the image";
}

// Only reading, rotela-logo takes an image that rotela would refuse as read-only.
TEST(ImageDriveLogoTool, ReadsAReadOnlyImage) {
  FatImage image(ImageLayout::floppy, driveFiles());
  ASSERT_EQ(chmod(image.path().c_str(), 0444), 0);
  TempDir elsewhere;
  const ProcessResult current =
      runProcess({binaryDir() + "/rotela-logo", "current"}, {elsewhere.path(), image.env(), ""});
  EXPECT_EQ(current.exit_status, 0) << current.errors;
  EXPECT_EQ(current.output, "Installed: none recorded in C:\\windows\\rle\\rle.zip\nNext: A.RLE\n");
}

}  // namespace
}  // namespace rotela::test
