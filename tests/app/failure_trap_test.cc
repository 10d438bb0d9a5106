// The run through its stage table, on a drive folder, with the console, the
// interpreter and the speaker replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <new>

#include "app/driver.h"
#include "dos/file_system.h"
#include "support/run_fixture.h"

namespace rotela {
namespace {

using test::kEmptyCatalogue;
using test::kReportPrefix;
using RunTest = test::RunFixture;

TEST_F(RunTest, MissingWinCnfStopsAfterTheAlertWithoutTheFinish) {
  std::remove((drive_ / "WINDOWS/SYSTEM/WIN.CNF").c_str());
  // A marker for the finish, which removes TEMP.$$$: the file is still there at the end, so this
  // stop went round the finish.
  test::writeFile(drive_ / "TEMP.$$$", "left");
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(afterBanner(), "<alert>Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
  EXPECT_EQ(output_.colours, (std::vector<int>{15 * 16, 7 * 16}));
  EXPECT_TRUE(runner_.commands.empty());
  EXPECT_EQ(test::readFile(drive_ / "TEMP.$$$"), "left");
}

TEST_F(RunTest, WinCnfRefusedForAnyReasonGivesTheSameMessage) {
  std::remove((drive_ / "WINDOWS/SYSTEM/WIN.CNF").c_str());
  mkdir((drive_ / "WINDOWS/SYSTEM/WIN.CNF").c_str(), 0755);  // a folder: error 75
  // {*} makes the run quiet: no banner is printed, so the whole output can be compared.
  EXPECT_EQ(run("{*}"), 0);
  EXPECT_EQ(output_.bytes, "<alert>Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
}

TEST_F(RunTest, MissingWinComStopsAfterTheBackupProbe) {
  std::remove((drive_ / "WINDOWS/WIN.COM").c_str());
  // With a backup in place the copy is not needed, so the empty command list shows that the run
  // stopped before the listing too.
  test::writeFile(drive_ / "WINDOWS/WINCOM.SAV", "saved");
  EXPECT_EQ(run("{*}"), 0);
  EXPECT_EQ(output_.bytes, "<alert>Cannot find WIN.COM -- aborting!\r\n");
  EXPECT_TRUE(runner_.commands.empty());
}

// Both tails make the copy, because runner_ records the commands and creates no WINCOM.SAV for the
// second pass to find.
TEST_F(RunTest, FirstRunMakesTheBackupQuietOrNot) {
  for (const std::string tail : {"", "{*}"}) {
    output_.bytes.clear();
    runner_.commands.clear();
    EXPECT_EQ(run(tail), 0);
    const std::size_t skip = tail.empty() ? banner_bytes_ : 0;
    EXPECT_EQ(
        output_.bytes.substr(skip),
        "\r\nSaving WIN.COM as WINCOM.SAV  --  This is only done once!\r\n" + kEmptyCatalogue);
    EXPECT_EQ(runner_.commands,
              (std::vector<std::string>{"copy \\windows\\win.com \\windows\\wincom.sav > nul",
                                        "pkunzip -v \\windows\\rle\\rle.zip > temp.$$$"}));
    EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
  }
}

TEST_F(RunTest, ExistingBackupIsNeverMadeAgain) {
  // The name in lower case counts as the backup just as WINCOM.SAV does.
  test::writeFile(drive_ / "WINDOWS/wincom.sav", "saved");
  test::writeFile(drive_ / "TEMP.$$$", "left");
  EXPECT_EQ(run("{*}"), 0);
  EXPECT_EQ(output_.bytes, kEmptyCatalogue);
  EXPECT_EQ(runner_.commands,
            (std::vector<std::string>{"pkunzip -v \\windows\\rle\\rle.zip > temp.$$$"}));
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
}

TEST_F(RunTest, InterpreterThatCannotStartIsReportedAtLabel150ThenFinishes) {
  // The action would fail any command, yet a single report at 150 follows and no catalogue
  // message: after the failed copy the run goes straight to the finish.
  runner_.action = [](std::string_view) {
    dos::raiseFailure(dos::ErrorCode::illegal_function_call);
  };
  test::writeFile(drive_ / "TEMP.$$$", "left");
  EXPECT_EQ(run("{*}"), 0);
  EXPECT_EQ(output_.bytes,
            "\r\nSaving WIN.COM as WINCOM.SAV  --  This is only done once!\r\n"
            "Unexpected error saving WIN.COM to WINCOM.SAV\r\n" +
                kReportPrefix + " 5    @ Line =  150 \r\n \r\n");
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
}

TEST_F(RunTest, FailingFinishIsReportedOnceAndTheRunEnds) {
  test::writeFile(drive_ / "WINDOWS/wincom.sav", "saved");
  test::writeFile(drive_ / "TEMP.$$$", "left");
  // The finish cannot remove a read-only TEMP.$$$ and gets error 75. Its own failure must end the
  // run, since going back to the finish would only fail again.
  chmod((drive_ / "TEMP.$$$").c_str(), 0444);
  runner_.action = nullptr;
  EXPECT_EQ(run("{*}"), 0);
  EXPECT_EQ(output_.bytes, kEmptyCatalogue + kReportPrefix + " 75   @ Line =  16000 \r\n \r\n");
  EXPECT_EQ(test::readFile(drive_ / "TEMP.$$$"), "left");
}

TEST_F(RunTest, FailureBeforeTheFirstCheckpointReportsLabelZero) {
  // The tail is not quiet, yet the output has no banner: the run fails with error 5 before the
  // banner is shown and before a label is set.
  EXPECT_EQ(run(std::string(40000, 'a')), 0);
  EXPECT_EQ(output_.bytes, kReportPrefix + " 5    @ Line =  0 \r\n \r\n");
}

// A speaker that fails on its first tone only.
class OnceFailingSpeaker final : public sound::Speaker {
 public:
  void play(int, console::Duration) override {
    if (!failed_) {
      // Set before the raise, which leaves by exception; otherwise the next tone would fail too.
      failed_ = true;
      dos::raiseFailure(dos::ErrorCode::device_io_error);
    }
  }

 private:
  bool failed_ = false;
};

TEST_F(RunTest, FailingAlertOfAStageIsReportedAt16000AndTheFinishStillRuns) {
  test::writeFile(drive_ / "WINDOWS/wincom.sav", "saved");
  test::writeFile(drive_ / "TEMP.$$$", "left");
  console::Console console(output_);
  dos::FileSystem files(dos::DosDrives('C', {}, drive_.path()));
  OnceFailingSpeaker speaker;
  console::InstantClock clock;
  console::NoKeys keys;
  rotation::Services services{console, files, runner_, speaker, clock, keys};
  // The bar in the directory name makes the stage refuse it and sound the alert. The first tone
  // fails, so the output holds the report and not the refusal message.
  rotela::rotation::Run state{services, "{*}A|B"};  // the alert of "Logo directory not usable"
  EXPECT_EQ(app::runRotation(state, fatal_pipe_[1]), 0);
  EXPECT_EQ(output_.bytes, " \r\nError =  57   @ Line =  16000 \r\n \r\n");
  // Label 16000 is also what a failing finish reports, but here the finish has not run yet, so it
  // still has to remove the file.
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
}

// A console whose writes fail once the trap has begun to report: with an
// error of the file layer, or with memory running out, which must not abort.
class FailingOutput final : public test::StringOutput {
 public:
  explicit FailingOutput(std::function<void()> fail) : fail_(std::move(fail)) {}
  void write(std::string_view text) override {
    // Depends on the trap beginning a separate write with this word; the message "Unexpected error
    // saving" that comes before it passes through to the base class.
    if (text.starts_with("Error")) fail_();
    StringOutput::write(text);
  }

 private:
  std::function<void()> fail_;
};

TEST_F(RunTest, FailureWhileTheTrapReportsGivesTheFatalReport) {
  const struct {
    std::function<void()> fail;
    const char* report;
  } cases[] = {
      {[] { dos::raiseFailure(dos::ErrorCode::device_io_error); },
       "\r\nDevice I/O error in the failure trap, handling error 7 @ line 150\r\n"},
      {[] { throw std::bad_alloc(); },
       "\r\nOut of string space in the failure trap, handling error 7 @ line 150\r\n"},
  };
  for (const auto& c : cases) {
    FailingOutput failing(c.fail);
    console::Console console(failing);
    dos::FileSystem files(dos::DosDrives('C', {}, drive_.path()));
    sound::SilentSpeaker speaker;
    console::InstantClock clock;
    console::NoKeys keys;
    // The copy at label 150 fails with error 7. That is the error both reports name as being
    // handled, while their opening words name the second failure, met during the report.
    runner_.action = [](std::string_view) { dos::raiseFailure(dos::ErrorCode::out_of_memory); };
    rotation::Services services{console, files, runner_, speaker, clock, keys};
    rotela::rotation::Run state{services, "{*}"};
    EXPECT_EQ(app::runRotation(state, fatal_pipe_[1]), app::kFatalExitStatus);
    char buffer[256];
    const ssize_t got = read(fatal_pipe_[0], buffer, sizeof buffer);
    // A failed read gives -1, which as a length would be huge, so it counts as an empty report.
    EXPECT_EQ(std::string(buffer, got > 0 ? got : 0), c.report);
  }
}

}  // namespace
}  // namespace rotela
