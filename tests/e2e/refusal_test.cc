// Each program's way to give up, from its top: a refusal's message reaches
// the user where that program writes (the DOS tools on standard output, in
// CR LF lines; rotela-logo and image drives as a note on standard error),
// once, and the program ends with the refusal's status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace rotela::test {
namespace {

struct RefusalCase {
  const char* name;
  std::string program;  // below binaryDir() or helperDir()
  std::vector<std::string> args;
  bool on_image;  // the drive is an image that holds no file system
  int status;
  std::string output;
  std::string errors;  // the whole of standard error, or its start when the usage follows
  bool usage_follows = false;
};

TEST(Refusals, ReachTheTopOfEachProgramAsItsMessageAndStatus) {
  const std::string bin = binaryDir();
  const std::string helpers = helperDir();
  const std::string no_fat =
      " holds no FAT file system: neither a FAT boot sector nor an MBR partition table at its "
      "start\n";
  const RefusalCase cases[] = {
      {"PKUNZIP's",
       helpers + "/pkunzip",
       {"-v", "MISSING.ZIP"},
       false,
       1,
       "Archive not found: MISSING.ZIP\r\n",
       ""},
      {"PKZIP's",
       helpers + "/pkzip",
       {"-z", "MISSING.ZIP"},
       false,
       1,
       "Archive not found: MISSING.ZIP\r\n",
       ""},
      {"the interpreter's",
       helpers + "/command",
       {"/C", "type MISSING.TXT"},
       false,
       1,
       "File not found - MISSING.TXT\r\n",
       ""},
      {"rotela-logo's",
       bin + "/rotela-logo",
       {"check", "missing.bmp"},
       false,
       1,
       "",
       "rotela-logo: missing.bmp: there is no such file\n"},
      {"rotela-logo's usage",
       bin + "/rotela-logo",
       {"nosuch"},
       false,
       2,
       "",
       "rotela-logo: no command \"nosuch\"\n\nUsage: rotela-logo ",
       true},
      {"an image drive's, under rotela",
       bin + "/rotela",
       {},
       true,
       1,
       "",
       "rotela: IMAGE" + no_fat},
      {"an image drive's, under rotela-logo",
       bin + "/rotela-logo",
       {"current"},
       true,
       1,
       "",
       "rotela-logo: IMAGE" + no_fat},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir drive;
    const std::string image = drive / "drive.img";
    writeFile(image, std::string(512, '\0'));
    ProcessOptions options;
    options.working_dir = drive.path();
    options.env = {{"DOSDRIVE_C", c.on_image ? image : drive.path()}, {"ROTELA_SOUND", "none"}};
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult run = runProcess(argv, options);
    std::string errors = c.errors;
    if (const std::size_t at = errors.find("IMAGE"); at != std::string::npos)
      errors.replace(at, 5, image);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, c.output);
    if (c.usage_follows) {
      EXPECT_EQ(run.errors.substr(0, errors.size()), errors);
    } else {
      EXPECT_EQ(run.errors, errors);
    }
  }
}

// Where a layer catches another's refusal to say it in its own place (a
// problem that check lists, the member that show names, the reason current
// gives for the next run), the words are the inner refusal's, with the
// context of that place around them. The fixture: an archive whose one member
// has data that fails its CRC, and a file that is neither a BMP we read nor a
// picture libvips reads.
TEST(Refusals, CaughtInsideKeepTheirWordsInTheirContext) {
  TempDir drive;
  const std::string logo = "BM" + std::string(200, 'x');
  writeFile(drive / "WINDOWS/RLE/BAD.RLE", logo);
  writeFile(drive / "WINDOWS/WIN.COM", "win.com");
  writeFile(drive / "WINDOWS/SYSTEM/WIN.CNF", "win.cnf");
  writeFile(drive / "WINDOWS/SYSTEM/VGALOGO.LGO", "vgalogo.lgo");
  writeFile(drive / "junk.bmp", "BM");
  const std::string zip = drive / "WINDOWS/RLE/RLE.ZIP";
  ProcessOptions zipping;
  zipping.working_dir = drive / "WINDOWS/RLE";
  ASSERT_EQ(runProcess({hostProgram("zip", "zip"), "-q", "-X", "-0", zip, "BAD.RLE"}, zipping)
                .exit_status,
            0);
  std::string bytes = *readFile(zip);
  bytes[bytes.find(logo) + 100] = 'y';
  writeFile(zip, bytes);

  const std::string crc = "Cannot extract BAD.RLE: its Stored data fails the CRC-32 check";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string output;
    std::string errors;
  } cases[] = {
      {{"check", "WINDOWS/RLE/RLE.ZIP"},
       1,
       "WINDOWS/RLE/RLE.ZIP: BAD.RLE: " + crc + "\n1 logo checked: 1 with problems\n",
       ""},
      {{"show", "WINDOWS/RLE/RLE.ZIP", "BAD.RLE"},
       1,
       "",
       "rotela-logo: WINDOWS/RLE/RLE.ZIP: BAD.RLE: " + crc + "\n"},
      {{"current"},
       1,
       "Installed: none recorded in C:\\windows\\rle\\rle.zip\nNext: BAD.RLE, which the next "
       "run cannot install (" +
           crc + "): WIN.COM is not rebuilt\n",
       ""},
      // Neither reader takes it: ours gives the reason, after the file's name.
      {{"make", "junk.bmp"}, 1, "", "rotela-logo: junk.bmp: the BMP header is cut short\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    ProcessOptions options;
    options.working_dir = drive.path();
    options.env = {{"DOSDRIVE_C", drive.path()}};
    std::vector<std::string> argv = {binaryDir() + "/rotela-logo"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult run = runProcess(argv, options);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(run.errors, c.errors);
  }
}

}  // namespace
}  // namespace rotela::test
