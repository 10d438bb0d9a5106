// Member names that the rotation must not take as they stand: DOS device
// names, names that become equal once upper-cased or that lose a blank, a
// name with a leading dash; and a file of the chosen name already in the
// current directory.
#include <gtest/gtest.h>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

TEST(MemberNames, DevicesAndBlanksAreSkippedAndEqualNamesComeOnce) {
  const std::string bands = noise(1500, 51);
  FaultDrive drive({{"con.rle", noise(100, 50)},
                    {"nul.rle", noise(100, 50)},
                    {"com1.rle", noise(100, 50)},
                    {"clock$.rle", noise(100, 50)},
                    {"bands.rle", bands},
                    {"BANDS.RLE", bands},
                    {"a b.rle", noise(900, 52)},
                    {"ab.rle", noise(1000, 53)},
                    {"-logo.rle", noise(1100, 54)}},
                   2000, 1000);
  drive.reset(true);
  std::vector<std::string> loud = drive.rotelaCommand();
  loud.pop_back();
  const GroupResult first = runGroup(loud, drive.runOptions());
  for (const char* line : {"CON     .RLE names a DOS device: skipping\r\n",
                           "NUL     .RLE names a DOS device: skipping\r\n",
                           "COM1    .RLE names a DOS device: skipping\r\n",
                           "CLOCK$  .RLE names a DOS device: skipping\r\n",
                           "A B     .RLE name not usable in a command line: skipping\r\n"}) {
    EXPECT_NE(first.output.find(line), std::string::npos) << line << first.output;
  }
  EXPECT_EQ(drive.state().win_com, drive.joined("-LOGO.RLE"));
  // The rotation walks through every other name in turn, then starts again.
  for (const char* next : {"AB.RLE", "BANDS.RLE", "-LOGO.RLE", "AB.RLE"}) {
    const GroupResult run = runGroup(drive.rotelaCommand(), drive.runOptions());
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(drive.state().comment, next);
    EXPECT_EQ(drive.state().win_com, drive.joined(next));
  }
  EXPECT_FALSE(exists(drive.path("-LOGO.RLE")));
}

TEST(MemberNames, AFileOfTheChosenNameStopsTheRunUntouched) {
  FaultDrive drive({{"a.rle", noise(1000, 55)}, {"b.rle", noise(1000, 56)}}, 2000, 1000);
  drive.reset(true);
  writeFile(drive.path("A.RLE"), "the user's own");
  const DriveState before = drive.state();
  const GroupResult run = runGroup(drive.rotelaCommand(), drive.runOptions());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "A.RLE is already in the current directory -- not installed\r\n");
  EXPECT_EQ(readFile(drive.path("A.RLE")), "the user's own");
  EXPECT_EQ(drive.state().win_com, before.win_com);
  EXPECT_EQ(drive.state().comment, before.comment);
  EXPECT_FALSE(exists(drive.path("TEMP.$$$")));
}

}  // namespace
}  // namespace rotela::test
