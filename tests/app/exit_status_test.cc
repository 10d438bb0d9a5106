// ROTELA_EXIT_STATUS=outcome: the exit status from the status file's line.
#include "app/exit_status.h"

#include <gtest/gtest.h>

namespace rotela {
namespace {

TEST(OutcomeExitStatus, EachOutcomeOfTheStatusFile) {
  struct Case {
    const char* outcome;
    int run_status;  // what the run gave without the setting
    int expected;
  };
  const Case cases[] = {
      {"installed A.RLE", 0, 0},
      {"installed-unrecorded A.RLE", 0, 1},  // the comment did not move on
      {"not-rebuilt A.RLE", 0, 1},
      {"no-rles", 0, 1},
      {"logo-dir-unusable", 0, 1},
      {"namesake A.RLE", 0, 1},
      {"drive-in-use", 0, 1},
      {"win-cnf-missing", 0, 1},
      {"win-com-missing", 0, 1},
      {"error 53 at 300", 0, 1},
      {"fatal error 14 at 16000", 255, 255},
      {"", 255, 255},  // a fatal report with no room left for the line
      {"image-refused", 1, 2},
      {"image-not-written", 1, 2},
      {"", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    EXPECT_EQ(app::outcomeExitStatus(c.outcome, c.run_status), c.expected);
  }
}

TEST(OutcomeExitStatus, OnlyTheWordOutcomeTurnsItOn) {
  EXPECT_FALSE(app::wantsOutcomeStatus(nullptr));
  EXPECT_FALSE(app::wantsOutcomeStatus(""));
  EXPECT_TRUE(app::wantsOutcomeStatus("outcome"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(app::wantsOutcomeStatus("Outcome"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "rotela: ROTELA_EXIT_STATUS=Outcome is not outcome; the exit status is the DOS "
            "program's\n");
}

}  // namespace
}  // namespace rotela
