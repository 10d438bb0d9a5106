// The built `rotela` on a drive folder, its output compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_support.h"
#include "support/wav_analysis.h"

namespace rotela {
namespace {

using test::TempDir;

// The box is drawn with raw one-byte code page 437 characters (0xCD is the double horizontal
// line), because the tests compare the program's bytes, not a terminal's rendering of them.
const std::string kFrame(33, '\xCD');
const std::string kBanner =
    " \xC9" + kFrame + "\xBB\r\n \xBA Rotela  Ver 3.1  Logo rotator   \xBA\r\n" +
    " \xBA       for Windows 3.1           \xBA\r\n \xC8" + kFrame + "\xBC\r\n";
// One alert in the tone log, on the instant test clock: a tone's start and
// length are whole ticks of 1/18.2 s, each cycle 20 ticks.
const std::string kAlertTones =
    "0.000 250 0.110\n0.110 100 0.220\n1.099 250 0.110\n1.209 100 0.220\n";
// Expected only where WIN.COM is there and WINCOM.SAV is not; the leading line break belongs to
// the message.
const std::string kBackupLines =
    "\r\nSaving WIN.COM as WINCOM.SAV  --  This is only done once!\r\n";

// Runs the built program on a fresh, empty drive folder for each test. A test first puts the files
// it needs on drive_, then calls rotela() and compares the output. The tone log and the recorded
// interpreter arguments go to logs_, apart from the drive under test.
class RotelaRun : public testing::Test {
 protected:
  test::ProcessResult rotela(const std::vector<std::string>& args,
                             std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {test::binaryDir() + "/rotela"};
    argv.insert(argv.end(), args.begin(), args.end());
    // emplace leaves an existing entry alone, so a test that passes its own ROTELA_SOUND ("none"
    // or "device") keeps it; the others get the tone log.
    env.emplace("ROTELA_SOUND", "log:" + (logs_ / "tones"));
    return test::runProcess(argv, {drive_.path(), env, ""});
  }
  // The names are in mixed and lower case on purpose: the program must find WIN.CNF and WIN.COM
  // whatever their case on the host.
  void windowsFiles() {
    test::writeFile(drive_ / "windows/system/Win.Cnf", "cnf");
    test::writeFile(drive_ / "windows/win.com", "com");
  }
  // An interpreter that records its arguments, one a line.
  std::string recordingInterpreter() {
    const std::string path = logs_ / "comspec";
    // Appending keeps the arguments of several launches in one file, in the order they were made.
    // The script carries out no command, so no backup or listing comes from it.
    test::writeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                              (logs_ / "arguments") + "\"\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  // The note on standard error for a drive without a WINDOWS folder.
  std::string winCnfNote() const {
    return "rotela: cannot open " + (drive_ / "WINDOWS/SYSTEM/WIN.CNF") + ": Path not found\n";
  }
  TempDir drive_, logs_;
};

TEST_F(RotelaRun, NoWindowsFolderStopsAfterTheAlert) {
  const test::ProcessResult run = rotela({});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + "Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
  EXPECT_EQ(test::readFile(logs_ / "tones"), kAlertTones);
}

TEST_F(RotelaRun, WithoutSoundDeviceOrTerminalTheAlertStillTakesItsTime) {
  // The sound device is the default; an empty ALSA configuration has none,
  // even on a machine with a sound card.
  test::writeFile(logs_ / "asound.conf", "");
  // runProcess gives it no terminal, so neither the bell nor a key reaches it.
  const test::ProcessResult run = test::runProcess(
      {test::binaryDir() + "/rotela"},
      {drive_.path(),
       {{"ROTELA_SOUND", "device"}, {"ALSA_CONFIG_PATH", logs_ / "asound.conf"}, test::kHostClock},
       ""});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBanner + "Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
  // What the sound library reports stays off the console; only the note is there.
  EXPECT_EQ(run.errors, winCnfNote());
  // Two cycles of 20 ticks take 40 / 18.2 = 2.198 s, so 2.1 leaves a little slack. The bound means
  // something only on the host clock; the instant one would not wait.
  EXPECT_GE(run.seconds, 2.1);
}

TEST_F(RotelaRun, AlertThroughTheSoundDevice) {
#ifndef ROTELA_TEST_SOUND_DEVICE
  GTEST_SKIP() << "built without an audio library";
#endif
  // ALSA's own file device keeps what the program plays: the tones one after
  // the other, without the silence between them.
  const std::string played = logs_ / "played.raw";
  // The file plugin writes the samples to played.raw and passes them on to a null device, so no
  // sound card is needed.
  test::writeFile(logs_ / "asound.conf", "pcm.!default { type file slave.pcm \"null\" file \"" +
                                             played +
                                             "\" format \"raw\" }\npcm.null { type null }\n");
  const test::ProcessResult run = rotela(
      {"{*}"},
      {{"ROTELA_SOUND", "device"}, {"ALSA_CONFIG_PATH", logs_ / "asound.conf"}, test::kHostClock});
  EXPECT_EQ(run.output, "Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
  EXPECT_EQ(run.errors, winCnfNote());
  // Raw output has no header, so the rate is stated here and must match what the program plays.
  test::Wav wav{44100, {}};
  const std::string bytes = test::readFile(played).value_or("");
  // Joins two bytes, low one first, into a signed 16-bit sample: 0x34 0x12 gives 0x1234, and 0xFF
  // 0xFF gives -1. The unsigned casts keep a low byte of 0x80 or more from spreading its sign over
  // the high byte. An odd last byte is dropped.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(
        static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  const std::vector<test::MeasuredTone> tones = test::measureTones(wav);
  // Must stop the test on failure, since the loop below indexes two arrays of four by tone number.
  ASSERT_EQ(tones.size(), 4u);
  const double tick_s = 1 / 18.2;
  const int tones_hz[] = {250, 100, 250, 100};
  const int ticks[] = {2, 4, 2, 4};
  for (std::size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(tones[i].tone_hz, tones_hz[i], tones_hz[i] * 0.01);
    // Two ticks are 0.110 s and four are 0.220 s; 3 ms is far less than one tick (55 ms), so a
    // tone one tick off fails.
    EXPECT_NEAR(tones[i].length_s, ticks[i] * tick_s, 0.003);
  }
}

// "{*}" drops the banner, and the argument after it does not change the message, as the check for
// WIN.CNF ends the run first.
TEST_F(RotelaRun, QuietPrefixLeavesOnlyTheMessage) {
  const test::ProcessResult run = rotela({"{*}", "logos"}, {{"ROTELA_SOUND", "none"}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
}

TEST_F(RotelaRun, MissingWinComIsReported) {
  test::writeFile(drive_ / "WINDOWS/SYSTEM/WIN.CNF", "cnf");
  const test::ProcessResult run = rotela({"{*}"}, {{"ROTELA_SOUND", "none"}});
  EXPECT_EQ(run.output, "Cannot find WIN.COM -- aborting!\r\n");
}

TEST_F(RotelaRun, FirstRunHandsTheBackupCommandToComspec) {
  windowsFiles();
  test::writeFile(drive_ / "TEMP.$$$", "old");
  const test::ProcessResult run = rotela({}, {{"COMSPEC", recordingInterpreter()}});
  EXPECT_EQ(run.exit_status, 0);
  // This interpreter writes no listing; the old TEMP.$$$ reads as an empty one.
  EXPECT_EQ(run.output,
            kBanner + kBackupLines + "No RLE's found -- check command line = \\windows\\rle\\\r\n");
  // Each launch gives two lines, since "/C" is one argument and the whole command, redirection
  // included, is the other. The backup must come before the listing.
  EXPECT_EQ(test::readFile(logs_ / "arguments"),
            "/C\ncopy \\windows\\win.com \\windows\\wincom.sav > nul\n"
            "/C\npkunzip -v \\windows\\rle\\rle.zip > temp.$$$\n");
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
}

TEST_F(RotelaRun, ExistingBackupIsNotMadeAgain) {
  windowsFiles();
  test::writeFile(drive_ / "windows/WinCom.Sav", "com");
  test::writeFile(drive_ / "TEMP.$$$", "");
  const test::ProcessResult run =
      rotela({"{*}"}, {{"COMSPEC", recordingInterpreter()}, {"ROTELA_SOUND", "none"}});
  EXPECT_EQ(run.output, "No RLE's found -- check command line = \\windows\\rle\\\r\n");
  EXPECT_EQ(test::readFile(logs_ / "arguments"),
            "/C\npkunzip -v \\windows\\rle\\rle.zip > temp.$$$\n");
}

TEST_F(RotelaRun, InterpreterThatCannotStartIsReportedAndTheFinishRuns) {
  windowsFiles();
  test::writeFile(drive_ / "TEMP.$$$", "old");
  // This path is never created, so the launch itself fails. ROTELA_SOUND is left to the default so
  // that the alert can be checked in the tone log.
  const test::ProcessResult run = rotela({"{*}"}, {{"COMSPEC", drive_ / "no-such-interpreter"}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, kBackupLines + "Unexpected error saving WIN.COM to WINCOM.SAV\r\n \r\n" +
                            "Error =  5    @ Line =  150 \r\n \r\n");
  EXPECT_FALSE(test::exists(drive_ / "TEMP.$$$"));
  EXPECT_EQ(test::readFile(logs_ / "tones"), kAlertTones);
}

TEST_F(RotelaRun, ReadOnlyScratchFileMakesTheFinishFailOnce) {
  windowsFiles();
  test::writeFile(drive_ / "windows/WINCOM.SAV", "com");
  test::writeFile(drive_ / "TEMP.$$$", "old");
  // The host would still let a read-only file be unlinked from a writable folder, so error 75
  // depends on the program respecting the file's own mode.
  chmod((drive_ / "TEMP.$$$").c_str(), 0444);
  const test::ProcessResult run =
      rotela({"{*}"}, {{"COMSPEC", recordingInterpreter()}, {"ROTELA_SOUND", "none"}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            "No RLE's found -- check command line = \\windows\\rle\\\r\n"
            " \r\nError =  75   @ Line =  16000 \r\n \r\n");
  EXPECT_EQ(test::readFile(drive_ / "TEMP.$$$"), "old");
}

// The working folder drive_ stays empty while the folder named by DOSDRIVE_D holds WIN.CNF.
// Getting as far as the WIN.COM message therefore proves that the second folder was used, and that
// a lower-case drive letter selects it.
TEST_F(RotelaRun, DriveFolderFromTheEnvironment) {
  TempDir elsewhere;
  test::writeFile(elsewhere / "WINDOWS/SYSTEM/WIN.CNF", "cnf");
  std::vector<std::string> argv = {test::binaryDir() + "/rotela", "{*}"};
  const test::ProcessResult run = test::runProcess(
      argv, {drive_.path(),
             {{"DOSDRIVE", "d"}, {"DOSDRIVE_D", elsewhere.path()}, {"ROTELA_SOUND", "none"}},
             ""});
  EXPECT_EQ(run.output, "Cannot find WIN.COM -- aborting!\r\n");
}

}  // namespace
}  // namespace rotela
