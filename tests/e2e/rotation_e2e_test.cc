// Whole rotations with the built programs: rotela, its interpreter and its
// archive tools, on a drive folder with an RLE.ZIP made by Info-ZIP's zip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/legacy_encoders.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

// The length 5 is given because the literal holds a zero byte, at which a plain C string would
// end. The 0x1A is the DOS end-of-text mark, so a join that copied as text would stop there and
// fail the byte comparison. With the filler this piece has 105 bytes.
const std::string kWinCnf = std::string("CNF\x1a\0", 5) + std::string(100, 'c');
// 5 + 50 = 55 bytes, again with a zero byte and a 0x1A near the start. The filler differs from
// that of the first piece, so swapped or repeated pieces are noticed.
const std::string kVgaLogo = std::string("LGO\0\x1a", 5) + std::string(50, 'v');
const std::string kFirstWinCom = "the first WIN.COM";

// WIN.COM holds the two pieces and then `logo`, byte for byte.
testing::AssertionResult joined(const std::optional<std::string>& win_com,
                                const std::string& logo) {
  // The order is fixed: configuration, logo code, logo. A logo of 100 bytes must give a WIN.COM of
  // 105 + 55 + 100 = 260 bytes.
  const std::string expected = kWinCnf + kVgaLogo + logo;
  // An empty optional equals no string, so a missing WIN.COM fails here and is reported as 0
  // bytes.
  if (win_com == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "WIN.COM has " << (win_com ? win_com->size() : 0)
                                     << " bytes, not the " << expected.size() << " expected";
}

std::string image(char fill, std::size_t size) {
  return std::string("BM\x1a\0", 4) + std::string(size - 4, fill);
}

// A fresh drive folder for each test, holding the three Windows files but neither a logo archive
// nor WINCOM.SAV. Tests that don't care about the one-time backup write WINCOM.SAV first, which
// keeps the backup message out of the output they compare.
class RotationE2E : public testing::Test {
 protected:
  // The host names are in mixed case on purpose: the DOS paths that the programs use must find
  // them whatever their case.
  RotationE2E() {
    writeFile(drive_ / "windows/system/win.cnf", kWinCnf);
    writeFile(drive_ / "windows/system/VGALOGO.LGO", kVgaLogo);
    writeFile(drive_ / "windows/win.com", kFirstWinCom);
  }

  // Zips `members` (name, bytes) into `archive` with Info-ZIP's zip.
  void zip(const std::string& archive,
           const std::vector<std::pair<std::string, std::string>>& members) {
    // The members are written to a folder of their own and zip runs inside it, so the stored names
    // carry no path and nothing is left on the drive under test.
    TempDir sources;
    std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
    std::vector<std::string> argv = {hostProgram("zip", "zip"), "-q", "-X", archive};
    // The names go on the command line in the order given, so a test can put members into the
    // archive in another order than the alphabetical one.
    for (const auto& [name, bytes] : members) {
      writeFile(sources / name, bytes);
      argv.push_back(name);
    }
    // A failed ASSERT returns from this helper only; the test that called it goes on.
    ASSERT_EQ(runProcess(argv, {sources.path(), {}, ""}).exit_status, 0);
  }

  // Reads the archive comment through Info-ZIP rather than the project's own tools. An archive
  // without a comment gives an empty string. A comment set by the rotation ends in a blank, the
  // one that stands before the pipe in "ECHO NAME | PKZIP -Z".
  std::string comment(const std::string& archive) {
    return runProcess({hostProgram("unzip", "unzip"), "-zq", archive}, {".", {}, ""}).output;
  }

  // Runs the built program with the drive folder as its current directory, which is why the tests
  // look for TEMP.$$$ and extracted logos at the top of `drive_`.
  ProcessResult rotela(const std::vector<std::string>& args,
                       std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {binaryDir() + "/rotela"};
    argv.insert(argv.end(), args.begin(), args.end());
    // emplace leaves an existing entry alone, so a test that passes its own ROTELA_SOUND keeps it,
    // and every other run is silent.
    env.emplace("ROTELA_SOUND", "none");
    return runProcess(argv, {drive_.path(), env, ""});
  }

  // An interpreter that writes down each command line, then hands it to ours.
  std::string recordingInterpreter() {
    const std::string path = logs_ / "comspec";
    // The command line is the script's second argument, after the /C switch. printf with %s writes
    // its backslashes unchanged, which echo does not do in every shell. Lines are appended, so one
    // file collects a whole run, and exec hands the helper's exit status straight back to rotela.
    writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> \"" + (logs_ / "commands") +
                        "\"\nexec \"" + helperDir() + "/command\" \"$@\"\n");
    chmod(path.c_str(), 0755);
    return path;
  }

  // The logs lie outside the drive, so recording commands or a status does not change what a
  // snapshot of the drive sees.
  TempDir drive_, logs_;
};

TEST_F(RotationE2E, SuccessiveRunsInstallEveryFittingLogoInOrderAndWrapRound) {
  const std::string archive = drive_ / "windows/rle/rle.zip";
  zip(archive, {{"c.rle", image('c', 3000)},
                {"big.rle", image('b', 50000)},
                {"a.rle", image('a', 47608)},
                {"b.rle", image('x', 10)}});
  const std::string oversize = "BIG     .RLE filesize of  50000  greater than 47608: skipping\r\n";
  const std::string backup = "\r\nSaving WIN.COM as WINCOM.SAV  --  This is only done once!\r\n";
  const std::vector<std::pair<std::string, std::string>> expected = {{"A.RLE", image('a', 47608)},
                                                                     {"B.RLE", image('x', 10)},
                                                                     {"C.RLE", image('c', 3000)},
                                                                     {"A.RLE", image('a', 47608)}};
  for (std::size_t run = 0; run < expected.size(); ++run) {
    SCOPED_TRACE(run);
    // The argument {*} asks for a quiet run, which leaves out the banner and the skipping
    // messages.
    const ProcessResult result = rotela({"{*}"});
    EXPECT_EQ(result.exit_status, 0);
    // Only the first run finds no WINCOM.SAV, so only that run makes the backup and says so.
    EXPECT_EQ(result.output, (run == 0 ? backup : "") + "");
    EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), expected[run].second));
    EXPECT_EQ(comment(archive), expected[run].first + " \n");
    // By the later runs WIN.COM is already a rebuilt one; the backup must still be the file from
    // before the first run.
    EXPECT_EQ(readFile(drive_ / "windows/WINCOM.SAV"), kFirstWinCom);
    EXPECT_FALSE(exists(drive_ / expected[run].first));
    EXPECT_FALSE(exists(drive_ / "TEMP.$$$"));
  }
  // Not quiet: the banner and the oversize message.
  const ProcessResult loud = rotela({});
  // Drops 4 * 38 = 152 bytes of banner; all that is left must be the one message about BIG.RLE.
  EXPECT_EQ(loud.output.substr(4 * 38), oversize);
  // This was the fifth run. The fourth had wrapped round to A.RLE, so B.RLE is next.
  EXPECT_EQ(comment(archive), "B.RLE \n");
  // Five comment rewrites must leave an archive that Info-ZIP still tests as sound.
  EXPECT_EQ(runProcess({hostProgram("unzip", "unzip"), "-tq", archive}, {".", {}, ""}).exit_status,
            0);
}

// Pins the exact text and order of the commands: list the archive, record the name in its comment,
// extract the logo, join the three pieces. The archive is RLE.ZIP on the host but rle.zip or RLE
// in the commands, so the lookup ignores case here too.
TEST_F(RotationE2E, InterpreterReceivesTheFourCommandLines) {
  zip(drive_ / "windows/RLE/RLE.ZIP", {{"abc.rle", image('a', 100)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  ASSERT_EQ(rotela({"{*}"}, {{"COMSPEC", recordingInterpreter()}}).output, "");
  EXPECT_EQ(readFile(logs_ / "commands"),
            "pkunzip -v \\windows\\rle\\rle.zip > temp.$$$\n"
            "ECHO ABC.RLE | PKZIP -Z \\windows\\rle\\RLE > nul\n"
            "PKUNZIP \\windows\\rle\\RLE ABC.RLE > nul\n"
            "COPY /B \\windows\\system\\win.cnf+\\windows\\system\\vgalogo.lgo+ABC.RLE "
            "\\windows\\WIN.COM > nul\n");
  EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), image('a', 100)));
}

// Only the archive is on D:. The logo is still extracted into the current directory, so COPY names
// ONE.RLE without a path, and WIN.COM is rebuilt on the first drive. The directory argument
// reaches the commands in capitals and still finds the host's "Logos/Rle.Zip".
TEST_F(RotationE2E, LogoDirectoryOnAnotherDrive) {
  TempDir d;
  zip(d / "Logos/Rle.Zip", {{"one.rle", image('1', 100)}, {"two.rle", image('2', 200)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  const ProcessResult result =
      rotela({"{*}", "d:\\logos"}, {{"COMSPEC", recordingInterpreter()}, {"DOSDRIVE_D", d.path()}});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(readFile(logs_ / "commands"),
            "pkunzip -v D:\\LOGOS\\rle.zip > temp.$$$\n"
            "ECHO ONE.RLE | PKZIP -Z D:\\LOGOS\\RLE > nul\n"
            "PKUNZIP D:\\LOGOS\\RLE ONE.RLE > nul\n"
            "COPY /B \\windows\\system\\win.cnf+\\windows\\system\\vgalogo.lgo+ONE.RLE "
            "\\windows\\WIN.COM > nul\n");
  EXPECT_EQ(comment(d / "Logos/Rle.Zip"), "ONE.RLE \n");
  EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), image('1', 100)));
}

// Archives of 1989 to 1993: imploded (both ways PKZIP 1.x wrote it) and
// shrunk logos are installed in turn, and the comment rewrites keep them.
TEST_F(RotationE2E, LogosOfPkzipsDayAreInstalled) {
  // Runs of 20 to 56 equal bytes with values 0 to 15, to give the old methods something to
  // compress. The loop stops at the first size of 40000 or more, at most 40055, so a logo with its
  // 4000-byte image stays under the 47608 limit.
  std::string pattern;
  for (int row = 0; pattern.size() < 40000; ++row) {
    pattern += std::string(static_cast<std::size_t>(20 + row % 37), static_cast<char>(row % 16));
  }
  // Name, compression method and header flags. Method 6 goes through implode(), once with flags 6
  // and once with 0, and method 1 through shrink().
  const std::vector<std::tuple<std::string, std::uint16_t, std::uint16_t>> made = {
      {"A.RLE", 6, 6}, {"B.RLE", 6, 0}, {"C.RLE", 1, 0}};
  std::vector<StoredMember> members;
  std::vector<std::string> logos;
  for (const auto& [name, method, flags] : made) {
    // The member's first letter is the fill, so the three logos differ and installing the wrong
    // one shows.
    logos.push_back(image(name[0], 4000) + pattern);
    // This reference holds only until the next push_back, which may move the strings; it is used
    // within this pass alone.
    const std::string& logo = logos.back();
    members.push_back({name, method, flags, method == 6 ? implode(logo, flags) : shrink(logo),
                       crc32Of(logo), static_cast<std::uint32_t>(logo.size())});
  }
  const std::string archive = drive_ / "windows/rle/rle.zip";
  writeFile(archive, zipOf(members));
  // Four runs over three logos, so run % 3 gives 0, 1, 2, 0 and the last run checks the wrap to
  // A.RLE.
  for (std::size_t run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(rotela({"{*}"}).exit_status, 0);
    EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), logos[run % 3]));
    EXPECT_EQ(comment(archive), std::get<0>(made[run % 3]) + " \n");
  }
  EXPECT_EQ(runProcess({hostProgram("unzip", "unzip"), "-tq", archive}, {".", {}, ""}).exit_status,
            0);
}

TEST_F(RotationE2E, MemberThatCannotBeExtractedIsNotInstalled) {
  // The listing shows the name cut to eight characters, which the archive
  // lacks: it is skipped, and with it the only member.
  zip(drive_ / "windows/rle/rle.zip", {{"longname1.rle", image('l', 100)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  const ProcessResult result = rotela({"{*}"});
  EXPECT_EQ(result.output, "No RLE's found -- check command line = \\windows\\rle\\\r\n");
  EXPECT_EQ(readFile(drive_ / "windows/win.com"), kFirstWinCom);
  // No logo was chosen, so no name may be recorded either.
  EXPECT_EQ(comment(drive_ / "windows/rle/rle.zip"), "");
  EXPECT_FALSE(exists(drive_ / "TEMP.$$$"));
}

TEST_F(RotationE2E, ReportsOfFailures) {
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  // An interpreter that succeeds without doing anything: rotela starts it without trouble but then
  // finds no TEMP.$$$ to read.
  const std::string quiet_interpreter = logs_ / "silent";
  writeFile(quiet_interpreter, "#!/bin/sh\nexit 0\n");
  chmod(quiet_interpreter.c_str(), 0755);
  // No listing at all.
  EXPECT_EQ(rotela({"{*}"}, {{"COMSPEC", quiet_interpreter}}).output,
            " \r\nError =  53   @ Line =  300 \r\n \r\n");
  // A logo directory of 96 characters makes the listing line too long.
  EXPECT_EQ(rotela({"{*}\\" + std::string(94, 'L') + "\\"}).output,
            " \r\nError =  5    @ Line =  200 \r\n \r\n");
  EXPECT_FALSE(exists(drive_ / "TEMP.$$$"));
}

// A comment far longer than a line: PKUNZIP cuts its line to the longest that
// the reader takes, and the run goes on from what it shows, a name of no logo,
// after which comes the second logo (without the line it would be the first).
TEST_F(RotationE2E, CommentLongerThanALineIsCutToTheLongestLine) {
  const std::string archive = drive_ / "windows/rle/rle.zip";
  zip(archive,
      {{"a.rle", image('a', 100)}, {"b.rle", image('b', 100)}, {"c.rle", image('c', 100)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  // The third option is standard input, from which zip -z takes the new comment. It starts like a
  // member's name but runs on for 40000 more characters.
  ASSERT_EQ(runProcess({hostProgram("zip", "zip"), "-q", "-z", archive},
                       {".", {}, "b.rle" + std::string(40000, 'x') + "\n"})
                .exit_status,
            0);
  const std::string pkunzip = helperDir() + "/pkunzip";
  const std::string listing =
      runProcess({pkunzip, "-v", "\\windows\\rle\\rle.zip"}, {drive_.path(), {}, ""}).output;
  const std::size_t start = listing.find("Searching ZIP:");
  // Must stop the test here, because the subtraction below means nothing when the line was not
  // found.
  ASSERT_NE(start, std::string::npos);
  // The length runs from "Searching ZIP:" up to, but without, the CR LF. It is the same 32766 that
  // the next test shows to be the longest line accepted.
  EXPECT_EQ(listing.find("\r\n", start) - start, 32766u);
  EXPECT_EQ(rotela({"{*}"}).output, "");
  EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), image('b', 100)));
  EXPECT_EQ(comment(archive), "B.RLE \n");
}

// A listing line of the longest length the reader takes, and one byte more.
TEST_F(RotationE2E, ListingLinesOfTheLongestLengthAndOneMore) {
  zip(drive_ / "windows/rle/rle.zip", {{"a.rle", image('a', 100)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  // An interpreter that answers the listing with a prepared file and hands
  // every other command line to ours.
  const std::string interpreter = logs_ / "listing-comspec";
  // The case pattern is in lower case and so catches only the listing; the extraction, spelled
  // PKUNZIP, goes on to the real helper. The quotes round TEMP.$$$ keep the shell from replacing
  // $$ with its process number.
  writeFile(interpreter, "#!/bin/sh\ncase \"$2\" in\n  \"pkunzip -v \"*) cp \"" +
                             (logs_ / "listing") + "\" 'TEMP.$$$' ;;\n  *) exec \"" + helperDir() +
                             "/command\" \"$@\" ;;\nesac\n");
  chmod(interpreter.c_str(), 0755);
  for (const std::size_t length : {32766u, 32767u}) {
    SCOPED_TRACE(length);
    // Builds a member line by columns: the size 100 right-aligned in the first seven, the name at
    // offset 61, then x's up to the wanted length. The x's touch the name, yet A.RLE must still be
    // read as the name.
    std::string line = "    100";
    line.resize(61, ' ');
    line += "A.RLE";
    line.resize(length, 'x');
    writeFile(logs_ / "listing", line + "\r\n");
    const ProcessResult result = rotela({"{*}"}, {{"COMSPEC", interpreter}});
    if (length == 32766) {
      EXPECT_EQ(result.output, "");
      EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), image('a', 100)));
    } else {
      EXPECT_EQ(result.output, " \r\nError =  5    @ Line =  300 \r\n \r\n");
    }
    EXPECT_FALSE(exists(drive_ / "TEMP.$$$"));
    writeFile(drive_ / "windows/win.com", kFirstWinCom);
  }
  EXPECT_EQ(readFile(drive_ / "windows/win.com"), kFirstWinCom);
}

// In a command line |, > and & would start a pipe, a redirection or a second command. Each such
// name must be dropped before any command is built from it.
TEST_F(RotationE2E, NamesHoldingInterpreterSyntaxRunNoCommandAndChangeNothing) {
  zip(drive_ / "windows/rle/rle.zip",
      {{"a|b.rle", image('p', 100)}, {"x>y.rle", image('r', 100)}, {"a&del.rle", image('d', 100)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  const auto before = snapshot(drive_.path());
  // Not quiet, because a quiet run would leave out the skipping messages compared below.
  const ProcessResult result = rotela({}, {{"COMSPEC", recordingInterpreter()}});
  EXPECT_EQ(result.output.substr(4 * 38),
            "A|B     .RLE name not usable in a command line: skipping\r\n"
            "X>Y     .RLE name not usable in a command line: skipping\r\n"
            "A&DEL   .RLE name not usable in a command line: skipping\r\n"
            "No RLE's found -- check command line = \\windows\\rle\\\r\n");
  // The listing is the only command that reached the interpreter, since no member was left to
  // record, extract or join.
  EXPECT_EQ(readFile(logs_ / "commands"), "pkunzip -v \\windows\\rle\\rle.zip > temp.$$$\n");
  // Comparing the whole drive also shows that TEMP.$$$ is gone and that no file named after part
  // of a member appeared.
  EXPECT_EQ(snapshot(drive_.path()), before);
}

// ------------------------------------------------------------- what a newcomer meets

// WIN.CNF and VGALOGO.LGO copied beside WIN.COM instead of into SYSTEM: the
// message is the DOS program's, and standard error names the host path.
TEST_F(RotationE2E, WindowsFilesInTheWrongFolderAreNamedOnStandardError) {
  std::filesystem::remove_all(drive_ / "windows/system");
  writeFile(drive_ / "windows/WIN.CNF", kWinCnf);
  const ProcessResult result = rotela({"{*}"});
  EXPECT_EQ(result.output, "Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
  // The existing folder keeps its host spelling, "windows", while the parts not found appear in
  // capitals. "Path not found" is for a missing folder; where only the file is missing, the words
  // are "File not found".
  EXPECT_EQ(result.errors,
            "rotela: cannot open " + (drive_ / "windows/SYSTEM/WIN.CNF") + ": Path not found\n");
  // A missing archive: the message names the logo directory, the note the file.
  std::filesystem::remove(drive_ / "windows/WIN.CNF");
  // WIN.CNF is back in its place but VGALOGO.LGO is not. The run still ends at the archive, so the
  // logo code is not missed before a logo has been chosen.
  writeFile(drive_ / "windows/system/win.cnf", kWinCnf);
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  const ProcessResult no_archive = rotela({"{*}"});
  EXPECT_EQ(no_archive.output, "No RLE's found -- check command line = \\windows\\rle\\\r\n");
  EXPECT_EQ(no_archive.errors,
            "rotela: cannot open " + (drive_ / "windows/RLE/RLE.ZIP") + ": Path not found\n");
}

TEST_F(RotationE2E, HelpAndVersionAloneAreAnsweredWithoutARun) {
  // With log:FILE the sounds go to a file, so the absence of that file proves that none was
  // played. The setting is passed explicitly because rotela() would otherwise add "none".
  const std::string tones = logs_ / "tones";
  for (const std::string argument : {"--help", "-h", "/?", "--version"}) {
    SCOPED_TRACE(argument);
    const ProcessResult result = rotela({argument}, {{"ROTELA_SOUND", "log:" + tones}});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(result.output.starts_with(argument == "--version" ? "rotela 3.1" : "Usage: rotela"))
        << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_FALSE(exists(tones));  // no alert
    EXPECT_FALSE(exists(drive_ / "TEMP.$$$"));
    // The fixture has no WINCOM.SAV and an ordinary run would create it at once, so its absence
    // shows that the drive was not touched.
    EXPECT_FALSE(exists(drive_ / "windows/WINCOM.SAV"));
  }
  // With anything more it is a logo directory, as before.
  EXPECT_EQ(rotela({"{*}--help", "x"}).output,
            "\r\nSaving WIN.COM as WINCOM.SAV  --  This is only done once!\r\n"
            "No RLE's found -- check command line = \\--HELP X\\\r\n");
}

TEST_F(RotationE2E, CopiedProgramFindsItsHelpersBesideItOrSaysWhereItLooked) {
  zip(drive_ / "windows/rle/rle.zip", {{"abc.rle", image('a', 100)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  TempDir bin;
  // The program looks for its helpers relative to its own place, so a copy in an empty folder
  // finds none. copy_file keeps the permissions, and the copy can be started.
  std::filesystem::copy_file(binaryDir() + "/rotela", bin / "rotela");
  const auto run = [&] {
    // rotela() would start the program in the build folder, so the copy gets its own call, with
    // the sound turned off here.
    return runProcess({bin / "rotela", "{*}"}, {drive_.path(), {{"ROTELA_SOUND", "none"}}, ""});
  };
  const ProcessResult alone = run();
  EXPECT_EQ(alone.output, " \r\nError =  5    @ Line =  200 \r\n \r\n");
  // The ".." stays in the path because the message prints it that way, unresolved.
  const std::string libexec = bin / "../libexec/rotela";
  EXPECT_EQ(alone.errors, "rotela: cannot start the command interpreter " + libexec +
                              "/command: No such file or directory\n"
                              "rotela: its helpers (command, pkzip, pkunzip) are in neither " +
                              libexec + " nor " + bin.path() + "\n");
  // The same three helpers laid beside the program are enough; no libexec folder is made.
  for (const char* tool : {"command", "pkzip", "pkunzip"}) {
    std::filesystem::copy_file(helperDir() + "/" + tool, bin / tool);
  }
  const ProcessResult beside = run();
  EXPECT_EQ(beside.output, "");
  EXPECT_EQ(beside.errors, "");
  EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), image('a', 100)));
}

// Covers a run that fails after choosing its logo: WIN.COM and the comment must stay as they were,
// so that the rotation does not pass over the logo it could not install.
TEST_F(RotationE2E, MissingLogoCodeLeavesWinComAndTheCommentAsTheyWere) {
  const std::string archive = drive_ / "windows/rle/rle.zip";
  zip(archive, {{"a.rle", image('a', 100)}, {"b.rle", image('b', 200)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  ASSERT_EQ(rotela({"{*}"}).output, "");  // installs A.RLE
  const std::string installed = readFile(drive_ / "windows/win.com").value_or("");
  std::filesystem::remove(drive_ / "windows/system/VGALOGO.LGO");
  const ProcessResult missing = rotela({"{*}"});
  EXPECT_EQ(missing.output, "WIN.COM not rebuilt -- B.RLE not installed\r\n");
  EXPECT_EQ(missing.errors, "rotela: cannot open " + (drive_ / "windows/system/VGALOGO.LGO") +
                                ": File not found\n");
  // Compared with an optional, so a WIN.COM that had been deleted would fail here as well.
  EXPECT_EQ(readFile(drive_ / "windows/win.com"), installed);
  // The comment is what the next run starts from. Still reading A.RLE, it makes B.RLE the next
  // choice again, as the run after the repair shows.
  EXPECT_EQ(comment(archive), "A.RLE \n");
  EXPECT_FALSE(exists(drive_ / "B.RLE"));
  // With the file back, the logo that was not installed comes next.
  writeFile(drive_ / "windows/system/VGALOGO.LGO", kVgaLogo);
  EXPECT_EQ(rotela({"{*}"}).output, "");
  EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), image('b', 200)));
  EXPECT_EQ(comment(archive), "B.RLE \n");
}

// A comment that PKZIP could not write is read back and found wanting: the
// status file and standard error say so, standard output is the run's own.
TEST_F(RotationE2E, CommentNotRecordedIsSaidSo) {
  const std::string archive = drive_ / "windows/rle/rle.zip";
  zip(archive, {{"a.rle", image('a', 100)}, {"b.rle", image('b', 200)}});
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  const std::string status = logs_ / "status";
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    std::string output;
  } cases[] = {
      {"read-only archive", {}, ""},
      {"no folder for the pipe's file",
       {{"TMPDIR", logs_ / "none"}},
       "Intermediate file error during pipe\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case without an environment gets the read-only archive. The other makes it writable
    // again, so that the missing TMPDIR folder is the only thing that stops the comment.
    chmod(archive.c_str(), c.env.empty() ? 0444 : 0644);
    std::map<std::string, std::string> env = c.env;
    env.emplace("ROTELA_STATUS", status);
    const ProcessResult run = rotela({"{*}"}, env);
    EXPECT_EQ(run.output, c.output);
    // The logo did reach WIN.COM; "unrecorded" says only that the archive does not know it.
    EXPECT_EQ(readFile(status), "installed-unrecorded A.RLE\n");
    EXPECT_NE(run.errors.find("rotela: the comment of " + archive + " does not name A.RLE"),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(joined(readFile(drive_ / "windows/win.com"), image('a', 100)));
    // Still empty, which is also why the second case starts at A.RLE again.
    EXPECT_EQ(comment(archive), "");
  }
}

TEST_F(RotationE2E, UnknownSoundSettingIsWarnedOfAndTheDefaultUsed) {
  writeFile(drive_ / "windows/WINCOM.SAV", kFirstWinCom);
  const ProcessResult result = rotela({"{*}"}, {{"ROTELA_SOUND", "beep"}});
  EXPECT_EQ(result.output, "No RLE's found -- check command line = \\windows\\rle\\\r\n");
  // Only the start is compared, because the note about the missing archive follows on standard
  // error.
  EXPECT_TRUE(
      result.errors.starts_with("rotela: ROTELA_SOUND=beep is none of device, bell, none, "
                                "log:FILE, wav:FILE; using device\n"))
      << result.errors;
}

TEST_F(RotationE2E, StatusFileHoldsTheOutcomeOfEachRun) {
  const std::string status = logs_ / "status";
  const std::string silent = logs_ / "silent";
  writeFile(silent, "#!/bin/sh\nexit 0\n");
  chmod(silent.c_str(), 0755);
  struct Case {
    const char* name;
    // Called in the loop, just before the case's runs, not while the table is built.
    std::function<void()> arrange;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string line;
    int outcome_status;  // under ROTELA_EXIT_STATUS=outcome
  };
  const std::string archive = drive_ / "windows/rle/rle.zip";
  // The cases build on one another and must keep their order: what one removes stays removed for
  // those after it. In the last case both WIN.COM and WIN.CNF are gone and the line names WIN.CNF,
  // so that file is looked for first.
  const Case cases[] = {
      {"installed",
       [&] {
         // With a single logo the one after A.RLE is A.RLE again, so the repeated run ends with
         // the same line.
         zip(archive, {{"a.rle", image('a', 100)}});
       },
       {"{*}"},
       {},
       "installed A.RLE\n",
       0},
      {"not rebuilt",
       [&] { std::filesystem::remove(drive_ / "windows/system/VGALOGO.LGO"); },
       {"{*}"},
       {},
       "not-rebuilt A.RLE\n",
       1},
      {"no logos", [] {}, {"{*}\\nowhere"}, {}, "no-rles\n", 1},
      {"unusable directory", [] {}, {"{*}a|b"}, {}, "logo-dir-unusable\n", 1},
      {"no listing", [] {}, {"{*}"}, {{"COMSPEC", silent}}, "error 53 at 300\n", 1},
      {"no WIN.COM",
       [&] { std::filesystem::remove(drive_ / "windows/win.com"); },
       {"{*}"},
       {},
       "win-com-missing\n",
       1},
      {"no WIN.CNF",
       [&] { std::filesystem::remove(drive_ / "windows/system/win.cnf"); },
       {"{*}"},
       {},
       "win-cnf-missing\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    std::map<std::string, std::string> env = c.env;
    env.emplace("ROTELA_STATUS", status);
    // Without ROTELA_EXIT_STATUS the program ends with 0 whatever happened; only the status file
    // tells the outcomes apart.
    EXPECT_EQ(rotela(c.args, env).exit_status, 0);
    EXPECT_EQ(readFile(status), c.line);
    // The same run again, which ends the same way, for a launcher.
    env.emplace("ROTELA_EXIT_STATUS", "outcome");
    // With "outcome" set, only the installed case still ends with 0; the others give 1.
    EXPECT_EQ(rotela(c.args, env).exit_status, c.outcome_status);
    EXPECT_EQ(readFile(status), c.line);
  }
  // A status file that cannot be written is said so; the run is the same.
  const ProcessResult unwritable = rotela({"{*}"}, {{"ROTELA_STATUS", logs_ / "no/such/status"}});
  EXPECT_EQ(unwritable.exit_status, 0);
  EXPECT_EQ(unwritable.output, "Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!\r\n");
  EXPECT_NE(unwritable.errors.find("rotela: cannot write the status file "), std::string::npos)
      << unwritable.errors;
}

}  // namespace
}  // namespace rotela::test
