// Runs started with standard input, output or error closed rotate as others
// do: no file that the run or its tools open may take those numbers.
#include <gtest/gtest.h>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

TEST(ClosedStandardDescriptors, EachRunInstallsTheNextLogo) {
  FaultDrive drive(
      {{"a.rle", noise(1000, 60)}, {"b.rle", noise(1000, 61)}, {"c.rle", noise(900, 62)}}, 2000,
      1000);
  drive.reset(true);
  for (const auto& [closing, next] : std::vector<std::pair<const char*, const char*>>{
           {">&-", "A.RLE"}, {"<&-", "B.RLE"}, {"2>&-", "C.RLE"}, {">&- <&- 2>&-", "A.RLE"}}) {
    std::vector<std::string> argv = {"/bin/sh", "-c", std::string("exec \"$0\" '{*}' ") + closing,
                                     binaryDir() + "/rotela"};
    const GroupResult run = runGroup(argv, drive.runOptions());
    EXPECT_EQ(run.exit_status, 0) << closing;
    EXPECT_EQ(drive.state().comment, next) << closing;
    EXPECT_EQ(drive.state().win_com, drive.joined(next)) << closing;
    EXPECT_FALSE(exists(drive.path("TEMP.$$$"))) << closing;
    EXPECT_FALSE(exists(drive.path(next))) << closing;
  }
}

}  // namespace
}  // namespace rotela::test
