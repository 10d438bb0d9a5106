// Every allocation of a rotation made to fail in turn, in rotela and in each
// helper it starts (every process of the run fails at the same count): each
// run ends in a report, with exit status 0 or the fatal report's 255, never
// in an abort, and leaves WIN.COM, WINCOM.SAV and RLE.ZIP whole and no image
// behind. The programs come from the build's failing-new tree, where an
// allocation fails on demand (tests/support/failing_new.cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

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

// The helpers and rotela-logo on their own: every allocation that fails ends
// the program with its message for it, last on its own stream, and status 1,
// and leaves the archive as it was.
struct ToolCase {
  const char* program;  // below the failing-new tree
  std::vector<std::string> args;
  std::string input;
  bool on_standard_output;
  std::string message;
};

const ToolCase kToolCases[] = {
    {"libexec/rotela/pkunzip", {"-v", "C:\\WINDOWS\\RLE\\RLE.ZIP"}, "", true, "Out of memory\r\n"},
    {"libexec/rotela/pkzip",
     {"-z", "C:\\WINDOWS\\RLE\\RLE.ZIP"},
     "A.RLE\r\n",
     true,
     "Out of memory\r\n"},
    {"bin/rotela-logo", {"current"}, "", false, "rotela-logo: not enough memory\n"},
    {"bin/rotela-logo",
     {"check", "windows/rle/rle.zip"},
     "",
     false,
     "rotela-logo: not enough memory\n"},
};

// Its name in the test's: the program and its first argument.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.program << " " << c.args[0]; }

class ToolOutOfMemory : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolOutOfMemory, EveryAllocationEndsInItsMessage) {
  const std::string tree = binaryDir() + "/../failing-new";
  if (!exists(tree + "/bin/rotela-logo")) GTEST_SKIP() << "no failing-new build";
  const ToolCase& c = GetParam();
  FaultDrive drive({{"a.rle", noise(3000, 30)}, {"b.rle", noise(2000, 31)}}, 2000, 1000);
  std::vector<std::string> argv = {tree + "/" + c.program};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  ProcessOptions options;
  options.working_dir = drive.root();
  options.env = {{"DOSDRIVE_C", drive.root()}, {kFailAt, "count"}};
  options.input = c.input;
  const ProcessResult counted = runProcess(argv, options);
  const std::smatch found = [&] {
    std::smatch match;
    std::regex_search(counted.errors, match, std::regex("allocations: ([0-9]+)"));
    return match;
  }();
  ASSERT_FALSE(found.empty()) << c.program << " reported no count";
  const long most = std::stol(found[1]);
  const std::optional<std::string> archive = readFile(drive.archive());
  for (long n = 1; n <= most; ++n) {
    SCOPED_TRACE(testing::Message() << c.program << " " << c.args[0] << ", allocation " << n);
    options.env[kFailAt] = std::to_string(n);
    const ProcessResult run = runProcess(argv, options);
    const std::string& said = c.on_standard_output ? run.output : run.errors;
    // A run whose allocations are fewer than the count (pkzip, when the
    // comment is already the one given) ends as the counted run did.
    if (run.exit_status == counted.exit_status && run.output == counted.output) continue;
    ASSERT_EQ(run.exit_status, 1) << said;
    ASSERT_TRUE(said.ends_with(c.message)) << said;
    ASSERT_EQ(readFile(drive.archive()), archive);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOutOfMemory, testing::ValuesIn(kToolCases),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                           std::string name =
                               std::string(std::strrchr(info.param.program, '/') + 1) + "_" +
                               info.param.args[0];
                           std::erase_if(name, [](char c) { return !std::isalnum(c); });
                           return name;
                         });

}  // namespace
}  // namespace rotela::test
