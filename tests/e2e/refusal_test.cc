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

}  // namespace
}  // namespace rotela::test
