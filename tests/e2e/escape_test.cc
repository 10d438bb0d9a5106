// Links in the drive folder, run against rotela, the interpreter and both
// tools: a link that stays inside the drive is followed, one that leads out is
// refused or replaced, and no byte outside the drive is read into it or
// written. A file and a folder outside, whose bytes and modification times
// must not change, are the witnesses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

// All the files outside hold these same bytes, so a single search of a drive file shows whether
// anything from outside was copied into it.
constexpr std::string_view kSecret = "secret bytes outside the drive";

// A file and a folder outside the drive, with the times of everything in it.
class Outside {
 public:
  // The snapshot comes last, once the files exist. RLE.ZIP and WIN.COM in the folder are names
  // that a run looks for, so a folder link that was followed would find something to read or
  // overwrite.
  Outside() {
    writeFile(dir_ / "SECRET", std::string(kSecret));
    writeFile(dir_ / "folder/RLE.ZIP", std::string(kSecret));
    writeFile(dir_ / "folder/WIN.COM", std::string(kSecret));
    before_ = state();
  }
  [[nodiscard]] std::string path(const std::string& relative) const { return dir_ / relative; }
  [[nodiscard]] bool unchanged() const { return state() == before_; }

 private:
  [[nodiscard]] std::map<std::string, std::string> state() const {
    std::map<std::string, std::string> files = snapshot(dir_.path());
    for (auto& [name, bytes] : files) {
      struct stat st {};
      if (lstat((dir_ / name).c_str(), &st) == 0) {
        bytes += "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
      }
    }
    return files;
  }
  TempDir dir_;
  std::map<std::string, std::string> before_;
};

enum class Program { rotela, command, pkunzip, pkzip };

struct LinkCase {
  const char* name;
  // Runs after the drive is reset and the snapshot of the outside is taken, so it may rearrange
  // the drive but must leave the outside's bytes and modification times alone.
  std::function<void(FaultDrive&, const Outside&)> plant;
  Program program;
  std::vector<std::string> arguments;  // after the program's name; rotela runs "{*}"
  // Also true for links that lead out where the run must succeed without using them, as in
  // TempSymlinkOut. It selects the expected result: for rotela a silent run that installs A.RLE,
  // for the other programs exit status 0 instead of 1.
  bool works;                          // the link stays inside: the run does its work through it
};

// Whatever stands at the link's path is deleted first, a whole folder included, so a case that
// still needs the contents must move them away beforehand. The target is stored as given and need
// not exist; a relative one is resolved from the folder that holds the link.
void symlinkTo(const std::string& target, const std::string& link) {
  fs::remove_all(link);
  fs::create_symlink(target, link);
}

// A hard link is a second name for the same file, so no path check can see that it leads out:
// writing in place would change SECRET itself. The target must exist and be on the same file
// system.
void hardLinkTo(const std::string& target, const std::string& link) {
  fs::remove_all(link);
  fs::create_hard_link(target, link);
}

// The functions capture nothing and receive the drive and the outside as arguments, because the
// cases are built before either exists. Each name becomes part of a test's name, so it must be
// unique and contain only letters, digits or underscores.
std::vector<LinkCase> linkCases() {
  using D = FaultDrive;
  using O = Outside;
  return {
      {"TempSymlinkOut",
       [](D& d, const O& o) { symlinkTo(o.path("SECRET"), d.path("TEMP.$$$")); },
       Program::rotela,
       {},
       true},
      {"TempHardLinkOut",
       [](D& d, const O& o) { hardLinkTo(o.path("SECRET"), d.path("TEMP.$$$")); },
       Program::rotela,
       {},
       true},
      {"TempDanglingOut",
       [](D& d, const O& o) { symlinkTo(o.path("MADE"), d.path("TEMP.$$$")); },
       Program::rotela,
       {},
       true},
      {"WinComSymlinkOut",
       [](D& d, const O& o) { symlinkTo(o.path("SECRET"), d.path("windows/win.com")); },
       Program::rotela,
       {},
       false},
      {"WinComHardLinkOut",
       [](D& d, const O& o) { hardLinkTo(o.path("SECRET"), d.path("windows/win.com")); },
       Program::rotela,
       {},
       true},
      {"WinCnfSymlinkOut",
       [](D& d, const O& o) { symlinkTo(o.path("SECRET"), d.path("windows/system/win.cnf")); },
       Program::rotela,
       {},
       false},
      {"RleFolderOut",
       [](D& d, const O& o) { symlinkTo(o.path("folder"), d.path("windows/rle")); },
       Program::rotela,
       {},
       false},
      {"WindowsFolderOut",
       [](D& d, const O& o) {
         // The real tree stays in the drive under another name; otherwise symlinkTo would delete
         // it.
         fs::rename(d.path("windows"), d.path("real"));
         symlinkTo(o.path("folder"), d.path("windows"));
       },
       Program::rotela,
       {},
       false},
      {"LogoFolderArgumentOut",
       [](D& d, const O& o) { symlinkTo(o.path("folder"), d.path("LOGOS")); },
       Program::rotela,
       {"\\LOGOS"},
       false},
      {"RleFolderInside",
       [](D& d, const O&) {
         fs::rename(d.path("windows/rle"), d.path("logos"));
         // Resolved from windows, the link's own folder: one step up is the drive folder, then
         // logos.
         symlinkTo("../logos", d.path("windows/rle"));
       },
       Program::rotela,
       {},
       true},
      {"WinCnfInside",
       [](D& d, const O&) {
         fs::rename(d.path("windows/system/win.cnf"), d.path("WIN.CNF"));
         // The link lies in windows/system, so two steps up reach the drive folder.
         symlinkTo("../../WIN.CNF", d.path("windows/system/win.cnf"));
       },
       Program::rotela,
       {},
       true},
      {"AbsoluteLinkInsideIsRefusedToo",
       [](D& d, const O&) {
         fs::rename(d.path("windows/rle"), d.path("logos"));
         // Same layout as RleFolderInside, but the link holds the host's full path, and that alone
         // turns the expected result into a refusal.
         symlinkTo(d.path("logos"), d.path("windows/rle"));
       },
       Program::rotela,
       {},
       false},
      {"CommandRedirectionThroughLink",
       [](D& d, const O& o) { symlinkTo(o.path("SECRET"), d.path("OUT.TXT")); },
       Program::command,
       {"/C", "echo hello > out.txt"},
       true},
      {"CommandAppendThroughLinkOut",
       [](D& d, const O& o) { symlinkTo(o.path("SECRET"), d.path("OUT.TXT")); },
       Program::command,
       {"/C", "echo hello >> out.txt"},
       false},
      {"CommandTypeThroughLinkOut",
       [](D& d, const O& o) { symlinkTo(o.path("SECRET"), d.path("IN.TXT")); },
       Program::command,
       {"/C", "copy in.txt got.txt"},
       false},
      {"CommandCopyIntoFolderOut",
       [](D& d, const O& o) { symlinkTo(o.path("folder"), d.path("DEST")); },
       Program::command,
       {"/C", "copy \\windows\\win.com dest\\win.com"},
       false},
      {"CommandCopyOntoHardLink",
       [](D& d, const O& o) { hardLinkTo(o.path("SECRET"), d.path("COPY.TXT")); },
       Program::command,
       {"/C", "copy \\windows\\win.com copy.txt"},
       true},
      {"PkunzipImageThroughLink",
       [](D& d, const O& o) { symlinkTo(o.path("SECRET"), d.path("A.RLE")); },
       Program::pkunzip,
       {"\\windows\\rle\\rle", "a.rle"},
       true},
      {"PkunzipImageThroughDanglingLink",
       [](D& d, const O& o) { symlinkTo(o.path("MADE"), d.path("A.RLE")); },
       Program::pkunzip,
       {"\\windows\\rle\\rle", "a.rle"},
       true},
      {"PkunzipArchiveOut",
       [](D& d, const O& o) { symlinkTo(o.path("folder/RLE.ZIP"), d.path("OUT.ZIP")); },
       Program::pkunzip,
       {"-v", "out"},
       false},
      {"PkzipArchiveOut",
       [](D& d, const O& o) { symlinkTo(o.path("folder/RLE.ZIP"), d.path("OUT.ZIP")); },
       Program::pkzip,
       {"-Z", "out"},
       false},
  };
}

class Links : public testing::TestWithParam<LinkCase> {};

TEST_P(Links, NothingOutsideTheDriveIsReadOrWritten) {
  const LinkCase& c = GetParam();
  FaultDrive drive({{"a.rle", noise(3000, 30)}, {"b.rle", noise(2000, 31)}}, 2000, 1000);
  // With the backup already made, a successful run prints nothing, which the check for empty
  // output below relies on.
  drive.reset(true);
  const Outside outside;
  c.plant(drive, outside);

  std::vector<std::string> argv;
  switch (c.program) {
    case Program::rotela: argv = {binaryDir() + "/rotela", "{*}"}; break;
    case Program::command: argv = {helperDir() + "/command"}; break;
    case Program::pkunzip: argv = {helperDir() + "/pkunzip"}; break;
    case Program::pkzip: argv = {helperDir() + "/pkzip"}; break;
  }
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const GroupResult run = runGroup(argv, drive.runOptions());

  EXPECT_TRUE(outside.unchanged()) << run.output;
  // A write that followed a dangling link would have created this file.
  EXPECT_FALSE(exists(outside.path("MADE")));
  // The iterator does not descend into linked folders, so the outside folder's own files are not
  // mistaken for copies in the drive.
  for (const auto& entry : fs::recursive_directory_iterator(drive.root())) {
    // is_regular_file follows links, so links need their own test. A hard link passes as a regular
    // file and is read: if the run left it in place, the search below finds the secret.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;  // links are looked at, not read
    const std::optional<std::string> bytes = readFile(entry.path());
    EXPECT_EQ(bytes.value_or("").find(kSecret), std::string::npos)
        << entry.path() << " holds bytes from outside";
  }
  if (c.program == Program::rotela) {
    // rotela exits with 0 even when it refuses a link, so its output and the drive's state have to
    // tell the two results apart.
    EXPECT_EQ(run.exit_status, 0);
    if (c.works) {
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(drive.state().comment, "A.RLE");
      EXPECT_EQ(drive.state().win_com, drive.joined("A.RLE"));
    } else {
      EXPECT_NE(run.output, "");  // a report of what was refused
    }
  } else {
    EXPECT_EQ(run.exit_status, c.works ? 0 : 1) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(InAndOut, Links, testing::ValuesIn(linkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rotela::test

namespace rotela::test {
namespace {

// Without a readable working directory and without DOSDRIVE_C, drive C: has no
// folder: the run says why and touches nothing, never taking the host's "/".
TEST(NoWorkingDirectory, IsARefusalThatNamesTheCause) {
  TempDir dir;
  const std::string gone = dir / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ProcessOptions options;
  options.env = {{"ROTELA_SOUND", "none"}};
  // The shell enters the folder and removes it while standing in it, so rotela inherits a working
  // directory that no longer has a path. If cd or rmdir fails, rotela never starts and the status
  // is not 0.
  const ProcessResult run =
      runProcess({"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && exec \"$2\" '{*}'", "sh", gone,
                  binaryDir() + "/rotela"},
                 options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.errors.find("the working directory cannot be read"), std::string::npos)
      << run.errors;
  // These names would appear in the host's root if the run had taken "/" as drive C:.
  EXPECT_FALSE(exists("/TEMP.$$$"));
  EXPECT_FALSE(exists("/WINDOWS"));
}

}  // namespace
}  // namespace rotela::test
