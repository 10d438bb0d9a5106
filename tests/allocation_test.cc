// Every allocation of a rotation made to fail in turn, in rotela and in each
// helper it starts (every process of the run fails at the same count): each
// run ends in a report, with exit status 0 or the fatal report's 255, never
// in an abort, and leaves WIN.COM, WINCOM.SAV and RLE.ZIP whole and no image
// behind. The programs come from the build's failing-new tree, where an
// allocation fails on demand (tests/support/failing_new.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

constexpr const char* kFailAt = "ROTELA_TEST_FAIL_ALLOCATION";

std::string failingRotela() { return binaryDir() + "/../failing-new/bin/rotela"; }

// The most allocations that one process of a whole run makes.
long mostAllocations(const FaultDrive& drive) {
  ProcessOptions options;
  options.working_dir = drive.root();
  options.env = drive.runOptions().env;
  options.env[kFailAt] = "count";
  const ProcessResult run = runProcess(drive.rotelaCommand(failingRotela()), options);
  long most = 0;
  const std::regex line("allocations: ([0-9]+)");
  for (auto it = std::sregex_iterator(run.errors.begin(), run.errors.end(), line);
       it != std::sregex_iterator(); ++it) {
    most = std::max(most, std::stol((*it)[1]));
  }
  return most;
}

// The sweep in shards that ctest runs side by side: shard k takes every
// allocation whose number is k modulo kShards.
constexpr int kShards = 4;

class OutOfMemory : public testing::TestWithParam<int> {};

TEST_P(OutOfMemory, EveryAllocationOfARotationEndsInAReport) {
  if (!exists(failingRotela())) GTEST_SKIP() << "no failing-new build (a sanitizer build has none)";
  FaultDrive drive({{"a.rle", noise(3000, 30)}, {"b.rle", noise(2000, 31)}}, 2000, 1000);
  const long most = mostAllocations(drive);
  ASSERT_GT(most, 50) << "the count of allocations was not reported";
  for (long n = GetParam() == 0 ? kShards : GetParam(); n <= most; n += kShards) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    drive.reset(n % 2 == 0);
    const DriveState before = drive.state();
    GroupOptions options = drive.runOptions();
    options.env[kFailAt] = std::to_string(n);
    const GroupResult run = runGroup(drive.rotelaCommand(failingRotela()), options);
    EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 255)
        << "exit status " << run.exit_status << "; printed:\n"
        << run.output;
    for (const Logo& logo : drive.logos()) {
      std::string name = logo.name;
      std::transform(name.begin(), name.end(), name.begin(), ::toupper);
      EXPECT_FALSE(exists(drive.path(name))) << name << " was left in the current directory";
    }
    ASSERT_TRUE(drive.intact(before));
  }
  EXPECT_TRUE(drive.nextRunWorks());
}

INSTANTIATE_TEST_SUITE_P(Shards, OutOfMemory, testing::Range(0, kShards));

}  // namespace
}  // namespace rotela::test
