// Each host call of the SystemCalls table made to fail, at each time a whole
// rotation makes it: the run ends in its DOS code (a device fault, 57; a
// program that cannot be started or waited for, 5), ROTELA_DEBUG names the
// call and the path behind every code reported, and no file is damaged. The
// program is the build's rotela_failing_call (tests/support/failing_call.cc).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/call_counts.h"
#include "support/fault_drive.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

std::string failingRotela() { return binaryDir() + "/rotela_failing_call"; }

ProcessResult runFailing(const FaultDrive& drive, const std::string& setting) {
  ProcessOptions options;
  options.working_dir = drive.root();
  options.env = drive.runOptions().env;
  options.env["ROTELA_TEST_FAIL_CALL"] = setting;
  options.env["ROTELA_DEBUG"] = "1";
  // The alert after a failure report keeps its timeline on a clock that takes no time.
  options.env["ROTELA_TEST_CLOCK"] = "instant";
  return runProcess(drive.rotelaCommand(failingRotela()), options);
}

// How often a whole run makes each call.
std::map<std::string, int> callsOfARun(FaultDrive& drive) {
  return callCounts(runFailing(drive, "count").errors);
}

TEST(FailedHostCalls, EachCallAtEachTimeEndsInItsCodeNamedWithItsPath) {
  const std::vector<Logo> logos = {{"a.rle", noise(3000, 40)}, {"b.rle", noise(2000, 41)}};
  FaultDrive counted(logos, 2000, 1000);
  const std::map<std::string, int> calls = callsOfARun(counted);
  // A rotation opens, reads, writes, looks at and removes files, and runs its
  // command lines: each of those goes through the table.
  // The drive's names are in lower case, so its folders are listed too.
  for (const char* used :
       {"openat", "openat2", "read", "readdir", "unlinkat", "posix_spawn", "waitpid", "fstatat"}) {
    EXPECT_TRUE(calls.count(used)) << used << " is not made through the table";
  }
  std::vector<std::pair<std::string, int>> failures;
  for (const auto& [call, count] : calls) {
    for (int nth = 1; nth <= count; ++nth) failures.emplace_back(call, nth);
  }
  // The runs are independent: a few at once, each on a drive of its own.
  std::atomic<std::size_t> next{0};
  const auto failInTurn = [&] {
    FaultDrive drive(logos, 2000, 1000);
    const std::regex reported("Error = +([0-9]+) +@ Line");
    for (std::size_t i; (i = next++) < failures.size();) {
      const auto& [call, nth] = failures[i];
      SCOPED_TRACE(testing::Message() << call << " #" << nth);
      drive.reset(nth % 2 == 0);
      const DriveState before = drive.state();
      const ProcessResult run = runFailing(drive, call + ":" + std::to_string(nth) + ":5");
      EXPECT_EQ(run.exit_status, 0) << run.output;
      std::smatch code;
      if (std::regex_search(run.output, code, reported)) {
        const std::string expected = call == "posix_spawn" || call == "waitpid" ? "5" : "57";
        EXPECT_EQ(code[1], expected) << run.output;
        // The debug line behind the code names the call with its path.
        EXPECT_TRUE(std::regex_search(
            run.errors, std::regex(": " + call + "\\(/[^)]*\\): .*-> " + expected + " ")))
            << run.errors;
      }
      const testing::AssertionResult intact = drive.intact(before);
      EXPECT_TRUE(intact);
      if (!intact) return;
    }
    EXPECT_TRUE(drive.nextRunWorks());
  };
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 4; ++worker) workers.emplace_back(failInTurn);
  for (std::thread& worker : workers) worker.join();
}

}  // namespace
}  // namespace rotela::test
