// Whole runs that meet a fault: a full disk, the process tree killed at any
// moment, read-only files and folders, a missing interpreter or tool, a tool
// that crashes half way. After each, WIN.COM is the old file or the new one,
// WINCOM.SAV the first WIN.COM, RLE.ZIP whole with the same members, and the
// next run works.
//
// scripts/fault-soak.sh runs the long form: ROTELA_FAULT_KILLS kills,
// ROTELA_FAULT_LIMIT_STEP_BYTES between file-size limits, and with
// ROTELA_FAULT_FULL_FS a small file system really filling up, with
// ROTELA_FAULT_ROOM_STEP_BYTES more room left each time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

std::size_t fromEnvironment(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// Sorted, these are A, B, C, D; BIG is too large to be installed.
std::vector<Logo> standardLogos() {
  return {{"a.rle", noise(3000, 10)},
          {"b.rle", noise(12000, 11)},
          {"big.rle", noise(50000, 12)},
          {"c.rle", noise(47608, 13)},
          {"d.rle", noise(800, 14)}};
}

std::uint64_t fileSize(const std::string& path) { return fs::file_size(path); }

// ------------------------------------------------------------------ full disk

struct Outcome {
  bool win_com_rebuilt = false;
  bool comment_recorded = false;
};

// The run's effect on WIN.COM and the comment, after `intact` has passed.
Outcome outcomeOf(const FaultDrive& drive, const DriveState& before) {
  const DriveState after = drive.state();
  return {after.win_com != before.win_com, after.comment != before.comment};
}

// A run that rebuilt WIN.COM with `logo` says in its status file whether the
// comment it read back names that logo.
struct StatusFile {
  TempDir dir;
  [[nodiscard]] std::string path() const { return dir / "status"; }
  void expectFor(const Outcome& outcome, const std::string& logo) const {
    if (!outcome.win_com_rebuilt) return;
    EXPECT_EQ(readFile(path()),
              (outcome.comment_recorded ? "installed " : "installed-unrecorded ") + logo + "\n");
  }
};

TEST(FullDisk, DuringTheRebuildOfWinCom) {
  // A large WIN.CNF and small logos: only WIN.COM grows past the limit.
  FaultDrive drive({{"a.rle", noise(3000, 20)}, {"d.rle", noise(800, 21)}}, 60000, 1000);
  ASSERT_LT(fileSize(drive.archive()), 30000u);
  const DriveState before = drive.state();
  GroupOptions options = drive.runOptions();
  options.file_size_limit_bytes = 30000;
  const GroupResult run = runGroup(drive.rotelaCommand(), options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "WIN.COM not rebuilt -- A.RLE not installed\r\n");
  ASSERT_TRUE(drive.intact(before));
  EXPECT_EQ(drive.state().win_com, before.win_com);
  EXPECT_EQ(drive.state().comment, "");  // as it was, so the next run tries A.RLE again
  EXPECT_TRUE(drive.nextRunWorks());
}

TEST(FullDisk, DuringTheCommentWrite) {
  FaultDrive drive(standardLogos(), 2000, 1000);
  const DriveState before = drive.state();
  GroupOptions options = drive.runOptions();
  options.file_size_limit_bytes = fileSize(drive.archive()) / 2;
  const GroupResult run = runGroup(drive.rotelaCommand(), options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  ASSERT_TRUE(drive.intact(before));
  EXPECT_EQ(drive.state().comment, "");
  EXPECT_EQ(drive.state().win_com, drive.joined("A.RLE"));
  EXPECT_TRUE(drive.nextRunWorks());
}

// Every file that a run writes meets the limit somewhere in this sweep: the
// listing, the backup, the new archive, the image, the new WIN.COM. Each run
// starts on a fresh drive, where it installs A.RLE (3000 bytes; WIN.COM 6000).
TEST(FullDisk, AtEveryFileSizeLimit) {
  FaultDrive drive(standardLogos(), 2000, 1000);
  const std::uint64_t archive = fileSize(drive.archive());
  std::vector<std::uint64_t> limits;
  if (const std::size_t step = fromEnvironment("ROTELA_FAULT_LIMIT_STEP_BYTES", 0); step > 0) {
    for (std::uint64_t limit = 0; limit <= archive + 1024; limit += step) limits.push_back(limit);
  } else {
    // Where the image can still be extracted, so that no run ends in the
    // alert's pauses; the new archive is the old one and "A.RLE " longer.
    limits = {3000, 3500, 5999, 6000, archive / 2, archive, archive + 5, archive + 6};
  }
  std::size_t kept_win_com = 0, kept_comment = 0;
  for (const bool first_run : {false, true}) {
    for (const std::uint64_t limit : limits) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << (first_run ? ", first run" : ""));
      drive.reset(!first_run);
      const DriveState before = drive.state();
      GroupOptions options = drive.runOptions();
      options.file_size_limit_bytes = limit;
      EXPECT_EQ(runGroup(drive.rotelaCommand(), options).exit_status, 0);
      ASSERT_TRUE(drive.intact(before));
      const Outcome outcome = outcomeOf(drive, before);
      kept_win_com += !outcome.win_com_rebuilt;
      kept_comment += !outcome.comment_recorded;
      ASSERT_TRUE(drive.nextRunWorks());
    }
  }
  // The limits did stop both writes somewhere.
  EXPECT_GT(kept_win_com, 0u);
  EXPECT_GT(kept_comment, 0u);
  std::printf(
      "file-size limits: %zu runs; WIN.COM kept %zu, comment kept %zu; stray temporary "
      "files: %zu\n",
      2 * limits.size(), kept_win_com, kept_comment, drive.strays.size());
}

// A small file system of the soak's that really fills up: every write fails
// alike, the creation of files included.
TEST(FullDisk, SmallFileSystemFillsUp) {
  const char* mounted = std::getenv("ROTELA_FAULT_FULL_FS");
  if (!mounted || !*mounted) GTEST_SKIP() << "ROTELA_FAULT_FULL_FS names no small file system";
  FaultDrive drive(standardLogos(), 2000, 1000, mounted);
  const std::string filler = std::string(mounted) + "/filler";
  const std::size_t step = fromEnvironment("ROTELA_FAULT_ROOM_STEP_BYTES", 4096);
  std::size_t runs = 0, kept_win_com = 0, kept_comment = 0;
  for (const bool first_run : {false, true}) {
    for (std::uint64_t room = 0; room <= fileSize(drive.archive()) + 8192; room += step) {
      SCOPED_TRACE(testing::Message() << "room " << room << (first_run ? ", first run" : ""));
      if (first_run) drive.reset(false);
      const DriveState before = drive.state();
      {
        struct statvfs fsinfo {};
        ASSERT_EQ(statvfs(mounted, &fsinfo), 0);
        const std::uint64_t free_bytes = std::uint64_t{fsinfo.f_bavail} * fsinfo.f_frsize;
        std::ofstream fill(filler, std::ios::binary);
        if (free_bytes > room) fill << std::string(free_bytes - room, '\0');
      }
      EXPECT_EQ(runGroup(drive.rotelaCommand(), drive.runOptions()).exit_status, 0);
      ASSERT_TRUE(drive.intact(before));
      const Outcome outcome = outcomeOf(drive, before);
      kept_win_com += !outcome.win_com_rebuilt;
      kept_comment += !outcome.comment_recorded;
      fs::remove(filler);
      ASSERT_TRUE(drive.nextRunWorks());
      ++runs;
    }
  }
  std::printf(
      "full file system: %zu runs; WIN.COM kept %zu, comment kept %zu; stray temporary "
      "files: %zu\n",
      runs, kept_win_com, kept_comment, drive.strays.size());
}

// ------------------------------------------------------------------ kills

// The tree is killed at a random moment within the time of a whole run; then
// the drive is checked and a whole run must work. Every fourth run starts on
// a drive without the backup, so that the backup's copy is cut short too.
TEST(Killed, AtRandomMoments) {
  const std::size_t kills = fromEnvironment("ROTELA_FAULT_KILLS", 12);
  const unsigned seed =
      static_cast<unsigned>(fromEnvironment("ROTELA_FAULT_SEED", std::random_device()()));
  SCOPED_TRACE(testing::Message() << "ROTELA_FAULT_SEED=" << seed);
  std::mt19937 random(seed);
  FaultDrive drive(standardLogos(), 2000, 1000);

  const DriveState first = drive.state();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runGroup(drive.rotelaCommand(), drive.runOptions()).exit_status, 0);
  const auto whole_run = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(drive.intact(first));
  const auto longest_wait =
      std::chrono::duration_cast<std::chrono::microseconds>(whole_run * 6 / 5).count();

  std::size_t comments = 0, rebuilds = 0, backups = 0;
  const std::size_t strays_before = drive.strays.size();
  for (std::size_t round = 0; round < kills; ++round) {
    if (round % 4 == 3) drive.reset(false);
    const DriveState before = drive.state();
    const auto wait = std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, longest_wait)(random));
    SCOPED_TRACE(testing::Message()
                 << "round " << round << ", killed after " << wait.count() << " us");
    {
      TempDir io;
      ProcessGroup group(drive.rotelaCommand(), drive.runOptions(), io / "stdout");
      std::this_thread::sleep_for(wait);
      group.kill();
      (void)group.wait();
    }
    ASSERT_TRUE(drive.intact(before));
    const DriveState after = drive.state();
    comments += after.comment != before.comment;
    rebuilds += after.win_com != before.win_com;
    backups += !before.backup && after.backup;
    ASSERT_TRUE(drive.nextRunWorks());
  }
  std::printf(
      "kills: %zu (seed %u, waits up to %lld us); after the kill: comment recorded %zu, "
      "WIN.COM rebuilt %zu, backup made %zu; stray temporary files: %zu\n",
      kills, seed, static_cast<long long>(longest_wait), comments, rebuilds, backups,
      drive.strays.size() - strays_before);
  for (const std::string& stray : drive.strays) std::printf("  left: %s\n", stray.c_str());
}

// ------------------------------------------------------------------ read-only

struct ReadOnlyCase {
  const char* name;
  const char* target;  ///< below the drive; empty for the drive folder itself
  bool win_com_rebuilt;
  bool comment_recorded;  ///< only with WIN.COM rebuilt, or the comment is put back
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }

class ReadOnly : public testing::TestWithParam<ReadOnlyCase> {};

// A folder without write bits refuses new files to everyone but root, so root
// runs these as "nobody", as a user would meet them.
TEST_P(ReadOnly, NothingIsDamaged) {
  const ReadOnlyCase& c = GetParam();
  FaultDrive drive(standardLogos(), 2000, 1000);
  const std::string target = c.target[0] ? drive.path(c.target) : drive.root();
  const bool folder = fs::is_directory(target);
  GroupOptions options = drive.runOptions();
  if (folder && geteuid() == 0) {
    drive.giveTo(65534);
    options.user = 65534;
  }
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  ASSERT_EQ(chmod(target.c_str(), folder ? 0555 : 0444), 0);
  const DriveState before = drive.state();
  const StatusFile status;
  if (options.user) chown(status.dir.path().c_str(), *options.user, *options.user);
  options.env["ROTELA_STATUS"] = status.path();
  EXPECT_EQ(runGroup(drive.rotelaCommand(), options).exit_status, 0);
  chmod(target.c_str(), st.st_mode & 07777);
  ASSERT_TRUE(drive.intact(before));
  const Outcome outcome = outcomeOf(drive, before);
  EXPECT_EQ(outcome.win_com_rebuilt, c.win_com_rebuilt);
  EXPECT_EQ(outcome.comment_recorded, c.comment_recorded);
  status.expectFor(outcome, drive.successor(before));
  EXPECT_TRUE(drive.nextRunWorks());
}

INSTANTIATE_TEST_SUITE_P(FilesAndFolders, ReadOnly,
                         testing::Values(ReadOnlyCase{"WinCom", "windows/win.com", false, false},
                                         ReadOnlyCase{"Archive", "windows/rle/rle.zip", true,
                                                      false},
                                         ReadOnlyCase{"DriveFolder", "", false, false},
                                         ReadOnlyCase{"WindowsFolder", "windows", false, false},
                                         ReadOnlyCase{"LogoFolder", "windows/rle", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ missing or crashing tools

// A copy of rotela and its helpers in the installed layout, where a helper can
// be taken away or replaced; the real tools stay in real/.
class HelperLayout {
 public:
  HelperLayout() {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(helpers());
    fs::create_directories(dir_ / "real");
    fs::copy_file(binaryDir() + "/rotela", dir_ / "bin/rotela");
    for (const char* tool : {"command", "pkzip", "pkunzip"}) {
      fs::copy_file(helperDir() + "/" + tool, helpers() + "/" + tool);
      fs::copy_file(helperDir() + "/" + tool, dir_ / ("real/" + std::string(tool)));
    }
  }
  [[nodiscard]] std::string rotela() const { return dir_ / "bin/rotela"; }
  [[nodiscard]] std::string helpers() const { return dir_ / "libexec/rotela"; }
  void remove(const std::string& tool) { fs::remove(helpers() + "/" + tool); }
  // `tool` dies by a signal at the write that takes a file past `limit_bytes`,
  // and then the stand-in kills itself.
  void crashAt(const std::string& tool, std::uint64_t limit_bytes) {
    const std::string script = helpers() + "/" + tool;
    fs::remove(script);
    writeFile(script, "#!/bin/sh\nexec '" + std::string(ROTELA_CUT_SHORT) + "' " +
                          std::to_string(limit_bytes) + " '" + (dir_ / ("real/" + tool)) +
                          "' \"$@\"\n");
    chmod(script.c_str(), 0755);
  }

 private:
  TempDir dir_;
};

struct MissingCase {
  const char* name;
  const char* removed;  ///< the helper taken away; empty for none
  bool comspec_names_nothing;
  bool win_com_rebuilt;
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class Missing : public testing::TestWithParam<MissingCase> {};

TEST_P(Missing, NothingIsDamaged) {
  const MissingCase& c = GetParam();
  FaultDrive drive(standardLogos(), 2000, 1000);
  HelperLayout layout;
  if (c.removed[0]) layout.remove(c.removed);
  GroupOptions options = drive.runOptions();
  if (c.comspec_names_nothing) options.env["COMSPEC"] = drive.path("no/such/command.com");
  const DriveState before = drive.state();
  const StatusFile status;
  options.env["ROTELA_STATUS"] = status.path();
  EXPECT_EQ(runGroup(drive.rotelaCommand(layout.rotela()), options).exit_status, 0);
  ASSERT_TRUE(drive.intact(before));
  const Outcome outcome = outcomeOf(drive, before);
  EXPECT_EQ(outcome.win_com_rebuilt, c.win_com_rebuilt);
  EXPECT_FALSE(outcome.comment_recorded);
  status.expectFor(outcome, drive.successor(before));
  EXPECT_TRUE(drive.nextRunWorks());
}

INSTANTIATE_TEST_SUITE_P(InterpreterOrTool, Missing,
                         testing::Values(MissingCase{"ComspecNamesNothing", "", true, false},
                                         MissingCase{"NoInterpreter", "command", false, false},
                                         MissingCase{"NoPkunzip", "pkunzip", false, false},
                                         MissingCase{"NoPkzip", "pkzip", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CrashCase {
  const char* name;
  const char* tool;
  std::uint64_t limit_bytes;  ///< 0: the tool dies at its first write to a file
  bool win_com_rebuilt;
  bool comment_recorded;
  bool listing_cut = false;  ///< then any logo may be chosen
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class Crashing : public testing::TestWithParam<CrashCase> {};

TEST_P(Crashing, NothingIsDamaged) {
  const CrashCase& c = GetParam();
  FaultDrive drive(standardLogos(), 2000, 1000);
  HelperLayout layout;
  const std::uint64_t limit =
      c.limit_bytes == 1 ? fileSize(drive.archive()) / 2 : c.limit_bytes;  // 1: half the archive
  layout.crashAt(c.tool, limit);
  const DriveState before = drive.state();
  const StatusFile status;
  GroupOptions options = drive.runOptions();
  options.env["ROTELA_STATUS"] = status.path();
  EXPECT_EQ(runGroup(drive.rotelaCommand(layout.rotela()), options).exit_status, 0);
  std::set<std::string> installable;
  if (c.listing_cut) installable = {"A.RLE", "B.RLE", "C.RLE", "D.RLE"};
  ASSERT_TRUE(drive.intact(before, installable));
  const Outcome outcome = outcomeOf(drive, before);
  EXPECT_EQ(outcome.win_com_rebuilt, c.win_com_rebuilt);
  EXPECT_EQ(outcome.comment_recorded, c.comment_recorded);
  status.expectFor(outcome, drive.successor(before));
  EXPECT_TRUE(drive.nextRunWorks());
}

// The listing is about 700 bytes; the first logo installed is A.RLE, of 3000.
// Cut at 400 bytes, the listing holds A and B: A is chosen and recorded, and
// its image meets the same cut. A logo whose image is extracted but does not
// reach WIN.COM leaves the comment as it was; one that is not extracted at all
// is passed over.
INSTANTIATE_TEST_SUITE_P(
    HalfWay, Crashing,
    testing::Values(CrashCase{"PkzipAtOnce", "pkzip", 0, true, false},
                    CrashCase{"PkzipWritingTheArchive", "pkzip", 1, true, false},
                    CrashCase{"PkunzipWritingTheImage", "pkunzip", 1500, false, true},
                    CrashCase{"PkunzipWritingTheListing", "pkunzip", 400, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rotela::test
