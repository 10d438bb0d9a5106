// The interpreter run as a program on a drive folder, with the command lines
// that rotela gives it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "support/test_support.h"

namespace rotela::test {
namespace {

// The lengths are given because the literals hold NUL bytes, where a string built from the bare
// literal would end. The four contents also hold a Ctrl-Z (0x1A), at which an ASCII copy stops, so
// a piece copied in the wrong mode comes out short.
const std::string kWinCnf = std::string("MZ\x1a\0cnf", 6) + std::string(300, 'c');
const std::string kVgaLogo = std::string("LGO\0\x1a", 5) + std::string(200, 'v');
const std::string kImage = std::string("RLE\x1a\0", 5) + std::string(5000, 'r');
const std::string kWinCom = std::string("old WIN.COM\x1a\0tail", 18);
// ABC.RLE has no folder, so this line needs the drive's root as its current directory, which
// command() gives by default. The other names differ in letter case from the host's files, so they
// must be found without regard to it.
const std::string kRebuild =
    "COPY /B \\windows\\system\\win.cnf+\\windows\\system\\vgalogo.lgo+ABC.RLE \\windows\\WIN.COM";

// A drive folder C: inside a temporary folder, with the Windows files in the
// letter cases a real disk copied to a host might have.
class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    writeFile(drive("WINDOWS/SYSTEM/win.cnf"), kWinCnf);
    writeFile(drive("WINDOWS/SYSTEM/VGALOGO.LGO"), kVgaLogo);
    writeFile(drive("WINDOWS/win.com"), kWinCom);
    writeFile(drive("ABC.RLE"), kImage);
  }

  // Without an argument this is the drive folder itself, with no slash at its end, as DOSDRIVE_C
  // gets it.
  [[nodiscard]] std::string drive(const std::string& relative = "") const {
    return outer_ / ("C" + (relative.empty() ? "" : "/" + relative));
  }

  // Takes the raw argument list, so a test can split the text over several arguments or leave /C
  // out. An empty working_dir stands for the drive's root; a test for another current directory
  // passes a folder inside the drive.
  ProcessResult command(const std::vector<std::string>& arguments, const std::string& input = "",
                        const std::string& working_dir = "") {
    std::vector<std::string> argv{helperDir() + "/command"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.working_dir = working_dir.empty() ? drive() : working_dir;
    options.env = {{"DOSDRIVE_C", drive()}};
    options.input = input;
    return runProcess(argv, options);
  }
  // Passes the whole line as the single argument after /C, so its blanks and quotes reach the
  // interpreter as written.
  ProcessResult run(const std::string& text) { return command({"/C", text}); }

  // The drive is the folder C inside this one, so a file made beside the drive can be seen by a
  // snapshot of the outer folder.
  TempDir outer_;
};

TEST_F(CommandTest, BackupIsByteIdentical) {
  // The source holds a Ctrl-Z, so equal bytes show that a plain copy of one file is binary. The
  // name typed in small letters arrives on the host as WINCOM.SAV.
  const ProcessResult result = run("copy \\windows\\win.com \\windows\\wincom.sav > nul");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(readFile(drive("WINDOWS/WINCOM.SAV")), kWinCom);

  const ProcessResult shown = run("copy \\windows\\win.com \\windows\\second.sav");
  EXPECT_EQ(shown.output, "        1 file(s) copied\r\n");
}

TEST_F(CommandTest, RebuildJoinsByteForByteAndKeepsTheHostFile) {
  // An unusual mode, looked for again at the end: whichever way the new contents are put in place,
  // the host file must keep its permissions as well as its name.
  chmod(drive("WINDOWS/win.com").c_str(), 0640);
  const ProcessResult result = run(kRebuild + " > nul");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(readFile(drive("WINDOWS/win.com")), kWinCnf + kVgaLogo + kImage);
  // On a host that tells letter cases apart, a second WIN.COM beside win.com would give one DOS
  // name two files.
  EXPECT_FALSE(exists(drive("WINDOWS/WIN.COM")));
  struct stat st {};
  ASSERT_EQ(stat(drive("WINDOWS/win.com").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CommandTest, RebuildWithAMissingPieceLeavesWinComAsItWas) {
  // ABC.RLE is the last of the three sources, so two good ones come before the failure. Comparing
  // the whole drive catches a shortened WIN.COM and a leftover work file alike.
  std::filesystem::remove(drive("ABC.RLE"));
  const auto before = snapshot(drive());
  const ProcessResult result = run(kRebuild);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output, "File not found - ABC.RLE\r\n        0 file(s) copied\r\n");
  EXPECT_EQ(snapshot(drive()), before);
}

// Lets this process and the children it starts write files of at most
// `bytes`; a larger write fails as on a full disk instead of killing the writer.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit drops, since its default action kills the writer. An
  // ignored signal and a resource limit both pass through fork and exec, which is how they reach
  // the interpreter. Only the soft limit is lowered, so the destructor may raise it again without
  // privileges.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes back first, so that no write can meet it once the old signal handling is
    // restored.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(CommandTest, RebuildThatRunsOutOfDiskLeavesWinComAsItWas) {
  const auto before = snapshot(drive());
  ProcessResult result;
  {
    // The joined file would have 306 + 205 + 5005 = 5516 bytes, so the limit of 2048 is met inside
    // the third piece. The block ends the limit before the snapshot is taken and before the test
    // writes any results.
    FileSizeLimit limit(2048);
    result = run(kRebuild);
  }
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("Insufficient disk space\r\n        0 file(s) copied\r\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(snapshot(drive()), before);
}

TEST_F(CommandTest, CopyModesAndDestinations) {
  writeFile(drive("A.TXT"), std::string("one\x1a-a", 6));
  writeFile(drive("B.TXT"), std::string("two\x1a-b", 6));
  struct Case {
    const char* line;
    const char* result_file;
    std::string bytes;
  };
  // ASCII reading stops at the Ctrl-Z and ASCII writing adds one: "one" and "two" join to 6 + 1 =
  // 7 bytes, while /b keeps all 12. With /a after the destination, the source is still read whole
  // and gets the mark at its end, again 7 bytes. The last row has no destination and so writes
  // into its first source, ABC.RLE; a row after it would find that file changed.
  const Case cases[] = {
      {"copy /b a.txt+b.txt c1", "C1", std::string("one\x1a-atwo\x1a-b", 12)},
      {"copy a.txt+b.txt c2", "C2", std::string("onetwo\x1a", 7)},
      {"copy /a a.txt c3", "C3", std::string("one\x1a", 4)},
      {"copy a.txt c4 /a", "C4", std::string("one\x1a-a\x1a", 7)},
      {"copy a.txt windows", "WINDOWS/A.TXT", std::string("one\x1a-a", 6)},
      {"copy \\abc.rle+a.txt", "ABC.RLE", std::string("RLEone\x1a", 7)},
  };
  for (const Case& c : cases) {
    const ProcessResult result = run(c.line);
    EXPECT_EQ(result.exit_status, 0) << c.line << "\n" << result.output;
    EXPECT_EQ(readFile(drive(c.result_file)), c.bytes) << c.line;
  }
}

TEST_F(CommandTest, EchoFeedsAProgramThroughThePipe) {
  // The blank before a pipe sign belongs to ECHO's tail, hence "ABC.RLE " with a blank. TYPE
  // passes on just the bytes before the Ctrl-Z, but a program reading through "<" gets them all,
  // as the logo row shows.
  const std::pair<const char*, std::string> cases[] = {
      {"ECHO ABC.RLE | CAT > out.txt", "ABC.RLE \r\n"},
      {"echo X|cat.exe>out.txt", "X\r\n"},
      {"ECHO.|cat>out.txt", "\r\n"},
      {"echo|cat>out.txt", "ECHO is on.\r\n"},
      {"type abc.rle | cat | cat > out.txt", "RLE"},
      {"cat < \\windows\\system\\vgalogo.lgo > out.txt", kVgaLogo},
  };
  for (const auto& [line, expected] : cases) {
    const ProcessResult result = run(line);
    EXPECT_EQ(result.exit_status, 0) << line;
    EXPECT_EQ(result.output, "") << line;
    // The rows write one file in turn, so ">" must replace what the row before left. The word
    // "missing" keeps an absent file apart from an empty one.
    EXPECT_EQ(readFile(drive("OUT.TXT")).value_or("missing"), expected) << line;
  }
}

// Started with SIGCHLD ignored, the interpreter still sees how its program
// ended: a failing one never reads as success.
TEST_F(CommandTest, AProgramsStatusHoldsWithSigchldIgnored) {
  // With SIGCHLD ignored, the kernel discards the status of an ended child and a wait for it fails
  // with ECHILD. The setting survives exec, so the helper named first can hand it on to the
  // interpreter.
  const auto ignoring = [&](const std::string& text) {
    ProcessOptions options;
    options.working_dir = drive();
    options.env = {{"DOSDRIVE_C", drive()}};
    return runProcess({ROTELA_SIGCHLD_IGNORED, helperDir() + "/command", "/C", text}, options);
  };
  EXPECT_EQ(ignoring("false").exit_status, 1);
  EXPECT_EQ(ignoring("true").exit_status, 0);
  EXPECT_EQ(ignoring("echo X|cat>out.txt").exit_status, 0);
  EXPECT_EQ(readFile(drive("OUT.TXT")), "X\r\n");
}

// ROTELA_DEBUG=1 names the failed host call on standard error; standard
// output stays as DOS has it.
TEST_F(CommandTest, DebugSettingShowsTheFailedCallOnStandardErrorOnly) {
  const auto piped = [&](bool debug) {
    ProcessOptions options;
    options.working_dir = drive();
    // A folder where no file can be made, not even by root.
    options.env = {{"DOSDRIVE_C", drive()}, {"TMPDIR", "/proc"}};
    // The debug setting is the one difference between the two runs, so any change in standard
    // output comes from it.
    if (debug) options.env["ROTELA_DEBUG"] = "1";
    return runProcess({helperDir() + "/command", "/C", "echo X|cat"}, options);
  };
  const ProcessResult plain = piped(false);
  const ProcessResult debug = piped(true);
  EXPECT_EQ(plain.output, "Intermediate file error during pipe\r\n");
  EXPECT_EQ(debug.output, plain.output);
  EXPECT_EQ(plain.errors, "");
  // Just the start and the end of the message are compared, which leaves the rest of the temporary
  // name and the reason for the failure open.
  EXPECT_TRUE(debug.errors.starts_with("command: mkostemp(/proc/")) << debug.errors;
  EXPECT_TRUE(debug.errors.ends_with(") -> Intermediate file error during pipe\n")) << debug.errors;
}

TEST_F(CommandTest, NulShowsNothingAndCreatesNothing) {
  const auto before = snapshot(drive());
  // NUL is a device with an extension, a folder or a colon too, and in any letter case. It takes
  // error messages as well, as the row with the unknown command shows.
  for (const char* line :
       {"echo hi > nul", "type abc.rle >NUL.TXT", "copy abc.rle \\windows\\nul.rle >nul",
        "copy abc.rle x.rle > \\windows\\Nul", "nosuch > nul",
        "echo hi > NUL:", "copy abc.rle nul: > nul"}) {
    EXPECT_EQ(run(line).output, "") << line;
  }
  // One of the copies above has a real destination, X.RLE, which must go before the drive can
  // match the first snapshot.
  std::filesystem::remove(drive("X.RLE"));
  EXPECT_EQ(snapshot(drive()), before);
}

TEST_F(CommandTest, RedirectionMakesFilesInTheCurrentDirectory) {
  std::filesystem::create_directories(drive("WORK"));
  // The command is looked up before its output file is opened, so an unknown one leaves no empty
  // TEMP.$$$ behind.
  command({"/C", "nosuchtool -v x.zip > temp.$$$"}, "", drive("WORK"));
  EXPECT_FALSE(exists(drive("WORK/TEMP.$$$")));
  command({"/C", "echo hi > temp.$$$"}, "", drive("WORK"));
  EXPECT_EQ(readFile(drive("WORK/TEMP.$$$")), "hi \r\n");
  command({"/C", "echo more>>TEMP.$$$"}, "", drive("WORK"));
  EXPECT_EQ(readFile(drive("WORK/TEMP.$$$")), "hi \r\nmore\r\n");
  // A colon that ends the name is dropped, as DOS does.
  command({"/C", "echo colon>t.txt:"}, "", drive("WORK"));
  EXPECT_EQ(readFile(drive("WORK/T.TXT")), "colon\r\n");
  EXPECT_FALSE(exists(drive("WORK/T.TXT:")));

  // An existing file keeps its host name.
  std::filesystem::rename(drive("WORK/TEMP.$$$"), drive("WORK/temp.$$$"));
  command({"/C", "echo new > TEMP.$$$"}, "", drive("WORK"));
  EXPECT_EQ(readFile(drive("WORK/temp.$$$")), "new \r\n");
  EXPECT_FALSE(exists(drive("WORK/TEMP.$$$")));
}

TEST_F(CommandTest, BadInputIsRefusedAndTouchesNothing) {
  // A path that climbs out of the drive is refused even where it would come back in, as
  // ..\C\abc.rle does. An unknown program at the end of a pipeline stops the commands before it
  // too, so out.txt is not made.
  const std::pair<const char*, const char*> cases[] = {
      {"echo hi >", "Syntax error"},
      {"echo hi |", "Syntax error"},
      {"echo \"hi > out.txt", "Syntax error"},
      {"nosuchprogram x > out.txt", "Bad command or file name"},
      {"echo hi > out.txt | nosuchprogram", "Bad command or file name"},
      {"copy abc.rle ..\\..\\escape.rle", "Path leaves the drive - ..\\..\\ESCAPE.RLE"},
      {"echo hi > \\windows\\..\\..\\escape.txt",
       "Path leaves the drive - \\WINDOWS\\..\\..\\ESCAPE.TXT"},
      {"del ..\\C\\abc.rle", "Path leaves the drive - ..\\C\\ABC.RLE"},
      {"copy", "Required parameter missing"},
      {"copy abc.rle", "File cannot be copied onto itself\r\n        0 file(s) copied"},
      {"copy \\windows\\win.com \\nofolder\\x", "Path not found\r\n        0 file(s) copied"},
      {"type nosuch.txt", "File not found - NOSUCH.TXT"},
      {"del nosuch.txt", "File not found"},
  };
  const auto before = snapshot(outer_.path());
  for (const auto& [line, message] : cases) {
    const ProcessResult result = run(line);
    EXPECT_EQ(result.exit_status, 1) << line;
    EXPECT_EQ(result.output, std::string(message) + "\r\n") << line;
  }
  EXPECT_EQ(snapshot(outer_.path()), before);
}

TEST_F(CommandTest, TypeStopsAtCtrlZAndDelRemoves) {
  EXPECT_EQ(run("type \\windows\\win.com").output, "old WIN.COM");
  EXPECT_EQ(run("del abc.rle").exit_status, 0);
  EXPECT_FALSE(exists(drive("ABC.RLE")));
  // Removing a file on the host needs write permission on its folder, not on the file. The refusal
  // therefore has to come from a look at the file's own mode, which stands in for the DOS
  // read-only attribute.
  chmod(drive("WINDOWS/win.com").c_str(), 0444);
  EXPECT_EQ(run("erase \\windows\\WIN.COM").output, "Access denied\r\n");
  EXPECT_EQ(run("copy \\windows\\system\\win.cnf \\windows\\win.com").output,
            "Access denied\r\n        0 file(s) copied\r\n");
  EXPECT_EQ(readFile(drive("WINDOWS/win.com")), kWinCom);
}

TEST_F(CommandTest, TextMayComeInSeveralUtf8Arguments) {
  // The arguments after /c are joined with blanks into one command line, and the switch works in
  // either case.
  const ProcessResult result = command({"/c", "copy", "abc.rle", "\xc3\xa9t\xc3\xa9.rle"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  // The new name is upper-cased as on a FAT disk, where only a to z change.
  EXPECT_EQ(readFile(drive("\xc3\xa9T\xc3\xa9.RLE")), kImage);
  // A program gets its arguments in UTF-8 again.
  command({"/C", "printf %s \xc3\xa9 > out.txt"});
  EXPECT_EQ(readFile(drive("OUT.TXT")), "\xc3\xa9");
  // Without /C the text is not run, and the status tells of failure.
  EXPECT_EQ(command({"copy a b"}).exit_status, 1);
}

TEST_F(CommandTest, RotelaUsesThisInterpreterWithoutComspec) {
  writeFile(drive("WINDOWS/SYSTEM/WIN.CNF"), kWinCnf);
  std::filesystem::remove(drive("WINDOWS/SYSTEM/win.cnf"));
  ProcessOptions options;
  options.working_dir = drive();
  // No COMSPEC is set here. The exit status is not looked at; a backup that holds the old WIN.COM
  // is the sign that the copy line was run.
  options.env = {{"DOSDRIVE_C", drive()}, {"ROTELA_SOUND", "none"}};
  runProcess({binaryDir() + "/rotela"}, options);
  EXPECT_EQ(readFile(drive("WINDOWS/WINCOM.SAV")), kWinCom);
}

}  // namespace
}  // namespace rotela::test

namespace rotela::test {
namespace {

TEST_F(CommandTest, HelpAndUsage) {
  const ProcessResult help = command({"/?"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.output.starts_with("COMMAND for Rotela: runs one DOS command line.\r\n"));
  // No arguments at all is a failure, while asking for help is not; both texts go to standard
  // output with DOS line ends.
  const ProcessResult usage = command({});
  EXPECT_EQ(usage.exit_status, 1);
  EXPECT_EQ(usage.output, "Usage: command /C TEXT\r\n");
}

}  // namespace
}  // namespace rotela::test
