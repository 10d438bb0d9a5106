// SIGTERM, SIGINT and SIGHUP at random moments of a run, sent to rotela alone
// or to its whole process group as a terminal does: the run's child ends
// first, then TEMP.$$$ and the image this run extracted are removed, and every
// file is the old one or the new one, whole. scripts/signal-soak.sh runs the
// long form (ROTELA_SIGNAL_ROUNDS rounds).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

std::size_t rounds() {
  const char* value = std::getenv("ROTELA_SIGNAL_ROUNDS");
  return value && *value ? std::strtoull(value, nullptr, 10) : 12;
}

TEST(EndingSignals, LeaveNoScratchFileAndEveryFileWhole) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  FaultDrive drive(
      {{"a.rle", noise(3000, 80)}, {"b.rle", noise(12000, 81)}, {"c.rle", noise(800, 82)}}, 2000,
      1000);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runGroup(drive.rotelaCommand(), drive.runOptions()).exit_status, 0);
  const auto whole_run = std::chrono::steady_clock::now() - start;
  const long long longest_us =
      std::chrono::duration_cast<std::chrono::microseconds>(whole_run * 6 / 5).count();
  constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  std::size_t left = 0;
  for (std::size_t round = 0; round < rounds(); ++round) {
    if (round % 4 == 3) drive.reset(false);
    const DriveState before = drive.state();
    const int signal_number = kSignals[round % 3];
    const bool whole_group = round % 2 == 1;
    const auto wait =
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, longest_us)(random));
    SCOPED_TRACE(testing::Message() << "round " << round << ", signal " << signal_number
                                    << (whole_group ? " to the group" : " to rotela") << " after "
                                    << wait.count() << " us");
    {
      TempDir io;
      ProcessGroup group(drive.rotelaCommand(), drive.runOptions(), io / "stdout");
      std::this_thread::sleep_for(wait);
      group.signal(signal_number, whole_group);
      (void)group.wait();
    }
    for (const char* name : {"TEMP.$$$", "A.RLE", "B.RLE", "C.RLE"}) {
      left += exists(drive.path(name));
      EXPECT_FALSE(exists(drive.path(name))) << name << " was left";
    }
    ASSERT_TRUE(drive.intact(before));
    ASSERT_TRUE(drive.nextRunWorks());
  }
  std::printf("signals: %zu, scratch files left: %zu, stray temporary files: %zu\n", rounds(), left,
              drive.strays.size());
}

}  // namespace
}  // namespace rotela::test
