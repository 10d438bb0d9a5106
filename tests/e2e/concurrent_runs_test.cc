// Runs at once on one drive take turns on its lock: none reads another's
// listing or image, each installs the logo after the one before it, and the
// backup is the first WIN.COM. A run that waits too long says so and changes
// nothing; runs on other drives do not wait. scripts/concurrency-soak.sh runs
// the long form (ROTELA_CONCURRENT_ROUNDS rounds).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

std::size_t rounds() {
  const char* value = std::getenv("ROTELA_CONCURRENT_ROUNDS");
  return value && *value ? std::strtoull(value, nullptr, 10) : 6;
}

std::vector<Logo> logos() {
  return {{"a.rle", noise(3000, 70)}, {"b.rle", noise(2000, 71)}, {"c.rle", noise(1000, 72)}};
}

TEST(ConcurrentRuns, TakeTurnsAndEachInstallsTheNextLogo) {
  FaultDrive drive(logos(), 2000, 1000);
  std::mt19937 random(std::random_device{}());
  std::size_t reports = 0;
  std::size_t total_runs = 0;
  for (std::size_t round = 0; round < rounds(); ++round) {
    if (round % 3 == 0) drive.reset(false);  // first runs, racing to make the backup
    const DriveState before = drive.state();
    const std::size_t count = std::uniform_int_distribution<std::size_t>(2, 4)(random);
    total_runs += count;
    // After `count` turns the comment has moved on by `count` names.
    DriveState expected = before;
    for (std::size_t i = 0; i < count; ++i) expected.comment = drive.successor(expected);
    TempDir io;
    std::vector<std::unique_ptr<ProcessGroup>> runs;
    for (std::size_t i = 0; i < count; ++i) {
      runs.push_back(std::make_unique<ProcessGroup>(drive.rotelaCommand(), drive.runOptions(),
                                                    io / std::to_string(i)));
    }
    std::size_t backup_messages = 0;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(runs[i]->wait(), 0);
      const std::string output = readFile(io / std::to_string(i)).value_or("");
      backup_messages += !output.empty();
      reports += output.find("Error") != std::string::npos;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " runs");
    EXPECT_EQ(backup_messages, before.backup ? 0u : 1u);
    EXPECT_EQ(drive.state().comment, expected.comment);
    ASSERT_TRUE(drive.intact(before, {expected.comment}));
  }
  EXPECT_EQ(reports, 0u);
  std::printf("concurrent rounds: %zu, runs: %zu, error reports: %zu\n", rounds(), total_runs,
              reports);
}

TEST(ConcurrentRuns, AWaitTooLongChangesNothingAndOtherDrivesGoOn) {
  FaultDrive drive(logos(), 2000, 1000);
  FaultDrive other(logos(), 2000, 1000);
  drive.reset(true);
  other.reset(true);
  const DriveState before = drive.state();
  const int held = open(drive.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  GroupOptions options = drive.runOptions();
  options.env["ROTELA_LOCK_WAIT"] = "0.3";
  const GroupResult waited = runGroup(drive.rotelaCommand(), options);
  EXPECT_EQ(waited.exit_status, 0);
  EXPECT_EQ(waited.output, "Drive C: in use by another run -- nothing changed\r\n");
  EXPECT_EQ(drive.state().win_com, before.win_com);
  EXPECT_EQ(drive.state().comment, before.comment);

  // The same drive letter on another folder is another drive.
  GroupOptions elsewhere = other.runOptions();
  elsewhere.env["ROTELA_LOCK_WAIT"] = "0";
  EXPECT_EQ(runGroup(other.rotelaCommand(), elsewhere).output, "");
  EXPECT_EQ(other.state().comment, "A.RLE");
  close(held);
  EXPECT_TRUE(drive.nextRunWorks());
}

}  // namespace
}  // namespace rotela::test
