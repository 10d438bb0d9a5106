// Image drives meeting faults: images that must be refused, images in use, a
// file-size limit, and the process tree killed at random moments. After each,
// the image is the old one, or checks clean with the new WIN.COM, once a
// journal left beside it is rolled back, and nothing else is left there.
//
// scripts/fault-soak.sh runs the long form: ROTELA_IMAGE_KILLS kills, and
// with ROTELA_IMAGE_FULL_FS a small file system that really fills up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>

#include "support/call_counts.h"
#include "support/fat_image.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

const std::string kWinCnf = std::string("CNF\x1a\0", 5) + std::string(2000, 'c');
const std::string kVgaLogo = std::string("LGO\0\x1a", 5) + std::string(900, 'v');
const std::vector<std::pair<std::string, std::string>> kLogos = {
    {"a.rle", "RLE" + std::string(30000, 'a')},
    {"b.rle", "RLE" + std::string(700, 'b')},
    {"c.rle", "RLE" + std::string(12000, 'c')}};

std::map<std::string, std::string> driveFiles() {
  return {{"WINDOWS/SYSTEM/WIN.CNF", kWinCnf},
          {"WINDOWS/SYSTEM/VGALOGO.LGO", kVgaLogo},
          {"WINDOWS/WIN.COM", "the first WIN.COM"},
          {"WINDOWS/RLE/RLE.ZIP", zipOf(kLogos)},
          {"CONFIG.SYS", "FILES=30\r\n"}};
}

std::size_t fromEnvironment(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

// What is beside the image, and what runs left in their temporary folder.
testing::AssertionResult nothingLeft(const FatImage& image, const std::string& tmp = "") {
  for (const std::string& folder : {image.folder(), tmp}) {
    if (folder.empty()) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path() != image.path()) {
        return testing::AssertionFailure() << "left behind: " << entry.path();
      }
    }
  }
  return testing::AssertionSuccess();
}

GroupOptions runOn(const FatImage& image, const std::string& tmp = "") {
  GroupOptions options;
  options.env = image.env();
  options.env["ROTELA_TEST_CLOCK"] = "instant";
  if (!tmp.empty()) options.env["TMPDIR"] = tmp;
  return options;
}

std::vector<std::string> rotelaQuiet() { return {binaryDir() + "/rotela", "{*}"}; }

// ------------------------------------------------------------------ refused

// A process that holds the image as an emulator would, until the test ends.
class Holder {
 public:
  // `how` is Python run with the image's path and a file to create when ready.
  Holder(const std::string& image, const std::string& how) {
    const std::string script = "import fcntl, struct, sys, time\nf = open(sys.argv[1], 'rb+')\n" +
                               how + "\nopen(sys.argv[2], 'w').close()\ntime.sleep(60)\n";
    group_.emplace(std::vector<std::string>{hostProgram("python3", "python3"), "-c", script, image,
                                            ready_ / "ready"},
                   GroupOptions{}, ready_ / "out");
    for (int i = 0; i < 500 && !exists(ready_ / "ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  TempDir ready_;
  std::optional<ProcessGroup> group_;
};

struct RefusedCase {
  const char* name;
  ImageLayout layout;
  std::function<void(FatImage&, std::map<std::string, std::string>&)> prepare;
  std::string holder;  ///< Python that takes hold of the image; empty for none
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

void overwrite(const std::string& path, std::uint64_t at, const std::string& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithAMessageAndTheImageAsItWas) {
  const RefusedCase& c = GetParam();
  FatImage image(c.layout, driveFiles());
  GroupOptions options = runOn(image);
  c.prepare(image, options.env);
  const std::string before = image.bytes();
  std::optional<Holder> holder;
  if (!c.holder.empty()) holder.emplace(image.path(), c.holder);
  TempDir logs;
  options.env["ROTELA_STATUS"] = logs.path() + "/status";

  const ProcessResult direct = runProcess(rotelaQuiet(), {".", options.env, ""});
  EXPECT_EQ(direct.exit_status, 1);
  EXPECT_EQ(direct.output, "");
  EXPECT_NE(direct.errors.find(c.message), std::string::npos) << direct.errors;
  EXPECT_EQ(direct.errors.rfind("rotela: ", 0), 0u) << direct.errors;
  EXPECT_TRUE(image.bytes() == before) << "the image was changed";
  EXPECT_TRUE(nothingLeft(image));
  EXPECT_EQ(readFile(logs.path() + "/status"), "image-refused\n");
}

const auto noChange = [](FatImage&, std::map<std::string, std::string>&) {};

INSTANTIATE_TEST_SUITE_P(
    Images, Refused,
    testing::Values(
        RefusedCase{"DifferencingVhd", ImageLayout::floppy,
                    [](FatImage& image, auto&) {
                      std::string footer(512, '\0');
                      footer.replace(0, 8, "conectix");
                      footer[63] = 4;
                      overwrite(image.path(), 0, footer);
                    },
                    "", "reads without its parent"},
        RefusedCase{"BochsSparse", ImageLayout::floppy,
                    [](FatImage& image, auto&) {
                      overwrite(image.path(), 0, std::string("\xce\x8a\x46\x02", 4));
                    },
                    "", "QEMU's tools cannot read"},
        RefusedCase{"NoFat", ImageLayout::floppy,
                    [](FatImage& image, auto&) { overwrite(image.path(), 0, std::string(512, 0)); },
                    "", "holds no FAT file system"},
        RefusedCase{"MissingPartition", ImageLayout::partitioned,
                    [](FatImage&, auto& env) { env["DOSDRIVE_C_PARTITION"] = "3"; }, "",
                    "has no partition 3"},
        RefusedCase{"ReadOnlyImageFile", ImageLayout::floppy,
                    [](FatImage& image, auto&) { chmod(image.path().c_str(), 0444); }, "",
                    "is read-only"},
        RefusedCase{"CorruptFat", ImageLayout::floppy,
                    [](FatImage& image, auto&) {
                      // Both copies of the FAT lose their first entries.
                      overwrite(image.path(), 512, std::string(8, '\0'));
                      overwrite(image.path(), 512 + 9 * 512, std::string(8, '\0'));
                    },
                    "", "fsck.fat -n finds faults"},
        RefusedCase{"Truncated", ImageLayout::floppy,
                    [](FatImage& image, auto&) { fs::resize_file(image.path(), 700 * 1024); }, "",
                    "is truncated"},
        RefusedCase{"FlockedByAnotherProgram", ImageLayout::floppy, noChange,
                    "fcntl.flock(f, fcntl.LOCK_EX)", "stop the emulator first"},
        RefusedCase{"LockedAsQemuLocksIt", ImageLayout::floppy, noChange,
                    "fcntl.fcntl(f, getattr(fcntl, 'F_OFD_SETLK', 37), "
                    "struct.pack('hhqqixxxx', fcntl.F_RDLCK, 0, 100, 1, 0))",
                    "stop the emulator first"},
        RefusedCase{"OpenInAnotherProgram", ImageLayout::floppy, noChange, "pass",
                    "is open in python3"},
        // Its file system is read, and checked, while the host is searched: what
        // the search finds comes first.
        RefusedCase{"OpenInAnotherProgramAndNoFat", ImageLayout::floppy,
                    [](FatImage& image, auto&) { overwrite(image.path(), 0, std::string(512, 0)); },
                    "pass", "is open in python3"},
        RefusedCase{"OpenInAnotherProgramAndCorruptFat", ImageLayout::floppy,
                    [](FatImage& image, auto&) {
                      overwrite(image.path(), 512, std::string(8, '\0'));
                      overwrite(image.path(), 512 + 9 * 512, std::string(8, '\0'));
                    },
                    "pass", "is open in python3"}),
    [](const auto& info) { return std::string(info.param.name); });

// An emulator that writes to the image while the new one is being made (here
// as the new image is checked): its write must not vanish under the new image.
TEST(ImageChanged, WhileTheNewImageIsMade) {
  FatImage image(ImageLayout::floppy, driveFiles());
  TempDir bin;
  // The second check is of the new image; the first was of the old one.
  writeFile(bin.path() + "/fsck.fat",
            "#!/bin/sh\necho >> \"$0.calls\"\n"
            "[ \"$(wc -l < \"$0.calls\")\" -eq 2 ] && printf x >> '" +
                image.path() +
                "'\n"
                "exec '" +
                hostProgram("fsck.fat", "dosfstools") + "' \"$@\"\n");
  ASSERT_EQ(chmod((bin.path() + "/fsck.fat").c_str(), 0755), 0);
  GroupOptions options = runOn(image);
  options.env["PATH"] = bin.path() + ":" + std::getenv("PATH");
  TempDir logs;
  options.env["ROTELA_STATUS"] = logs.path() + "/status";
  const std::string before = image.bytes();
  const GroupResult result = runGroup(rotelaQuiet(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(image.bytes() == before + "x") << "the emulator's write was lost";
  EXPECT_TRUE(nothingLeft(image));
  EXPECT_EQ(readFile(logs.path() + "/status"), "image-not-written\n");
}

// Each check runs beside other work: the first while the files are staged
// and the rotation runs on their copies, the second while the journal is
// made. One that finds faults, or is killed, after that work is done, still
// refuses the run with what it says, before the rotation shows anything (no
// banner; in a quiet run, which runs in full beside it, not even a note or an
// alert of its own) or before anything is written (the second), and leaves
// the image as it was and no journal behind.
struct FailedCheck {
  const char* name;
  int call;          ///< which check fails
  const char* how;   ///< what the fake fsck.fat does instead of checking
  const char* said;  ///< what the message says it found
  bool quiet = false;
  const char* sound = nullptr;  ///< ROTELA_SOUND; "log" for a log of the tones
  bool no_win_cnf = false;      ///< a drive on which the rotation fails, with an alert
};

void PrintTo(const FailedCheck& c, std::ostream* out) { *out << c.name; }

class CheckFails : public testing::TestWithParam<FailedCheck> {};

TEST_P(CheckFails, TheRunIsRefusedAndTheImageLeftAsItWas) {
  const FailedCheck& c = GetParam();
  // With a backup there, a quiet rotation has nothing to say.
  std::map<std::string, std::string> files = driveFiles();
  files["WINDOWS/WINCOM.SAV"] = "the first WIN.COM";
  if (c.no_win_cnf) files.erase("WINDOWS/SYSTEM/WIN.CNF");
  FatImage image(ImageLayout::floppy, files);
  TempDir bin, logs, tmp;
  writeFile(bin.path() + "/fsck.fat", "#!/bin/sh\necho >> '" + logs.path() +
                                          "/calls'\n"
                                          "if [ \"$(wc -l < '" +
                                          logs.path() + "/calls')\" -eq " + std::to_string(c.call) +
                                          " ]; then\n  sleep 1\n  echo check >> '" + logs.path() +
                                          "/events'\n  " + c.how + "\nfi\nexec '" +
                                          hostProgram("fsck.fat", "dosfstools") + "' \"$@\"\n");
  ASSERT_EQ(chmod((bin.path() + "/fsck.fat").c_str(), 0755), 0);
  writeFile(bin.path() + "/comspec", "#!/bin/sh\necho command >> '" + logs.path() +
                                         "/events'\nexec '" + helperDir() + "/command' \"$@\"\n");
  ASSERT_EQ(chmod((bin.path() + "/comspec").c_str(), 0755), 0);
  GroupOptions options = runOn(image, tmp.path());
  options.env["PATH"] = bin.path() + ":" + std::getenv("PATH");
  options.env["ROTELA_STATUS"] = logs.path() + "/status";
  options.env["COMSPEC"] = bin.path() + "/comspec";
  const std::string tones = logs.path() + "/tones";
  if (c.sound)
    options.env["ROTELA_SOUND"] = std::string(c.sound) == "log" ? "log:" + tones : c.sound;
  const std::string before = image.bytes();
  const ProcessResult run = runProcess(
      c.quiet ? rotelaQuiet() : std::vector{binaryDir() + "/rotela"}, {".", options.env, ""});
  EXPECT_EQ(run.exit_status, 1);
  if (c.call == 1) {
    EXPECT_EQ(run.output, "") << "the rotation showed something";
  }
  EXPECT_FALSE(exists(tones)) << "the alert sounded";
  if (c.quiet && !c.sound) {
    EXPECT_EQ(readFile(logs.path() + "/events").value_or("").substr(0, 8), "command\n")
        << "the rotation waited for the check";
  }
  const std::string tail = c.call == 1
                               ? "; repair it first (fsck.fat -a, with the emulator stopped)"
                               : "; " + image.path() + " is left as it was";
  EXPECT_EQ(run.errors, "rotela: fsck.fat -n finds faults in the FAT file system of " +
                            image.path() + ": " + c.said + tail + "\n");
  EXPECT_EQ(readFile(logs.path() + "/status"),
            c.call == 1 ? "image-refused\n" : "image-not-written\n");
  EXPECT_TRUE(image.bytes() == before) << "the image was changed";
  EXPECT_TRUE(nothingLeft(image, tmp.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, CheckFails,
    testing::Values(FailedCheck{"FirstFindsFaults", 1,
                                "echo fsck.fat 4.2; echo 'FATs differ'; exit 1", "FATs differ"},
                    FailedCheck{"FirstKilled", 1, "kill -9 $$", "ended by signal 9"},
                    FailedCheck{"FirstFindsFaultsAfterAQuietRotation", 1,
                                "echo fsck.fat 4.2; echo 'FATs differ'; exit 1", "FATs differ",
                                true},
                    FailedCheck{"FirstFindsFaultsBeforeTheRunsOwnNote", 1,
                                "echo fsck.fat 4.2; echo 'FATs differ'; exit 1", "FATs differ",
                                true, "chirp"},
                    FailedCheck{"FirstFindsFaultsBeforeTheRunsOwnAlert", 1,
                                "echo fsck.fat 4.2; echo 'FATs differ'; exit 1", "FATs differ",
                                true, "log", true},
                    FailedCheck{"SecondFindsFaults", 2,
                                "echo fsck.fat 4.2; echo 'FATs differ'; exit 1", "FATs differ"},
                    FailedCheck{"SecondKilled", 2, "kill -9 $$", "ended by signal 9"}),
    [](const auto& info) { return std::string(info.param.name); });

// A superfloppy's first check reads the image itself. A run killed alone
// leaves that check to end by itself a moment later: the next run waits for
// it instead of taking it for an emulator, and rotates.
TEST(ImageKilledAlone, WhileItsCheckReadsTheImageTheNextRunWaitsAndRotates) {
  FatImage image(ImageLayout::floppy, driveFiles());
  TempDir bin, logs, tmp;
  writeFile(bin.path() + "/fsck.fat", "#!/bin/sh\n: > '" + logs.path() +
                                          "/started'\nsleep 1\nexec '" +
                                          hostProgram("fsck.fat", "dosfstools") + "' \"$@\"\n");
  ASSERT_EQ(chmod((bin.path() + "/fsck.fat").c_str(), 0755), 0);
  GroupOptions options = runOn(image, tmp.path());
  options.env["PATH"] = bin.path() + ":" + std::getenv("PATH");
  ProcessGroup killed(rotelaQuiet(), options, logs.path() + "/out");
  for (int i = 0; i < 1000 && !exists(logs.path() + "/started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(exists(logs.path() + "/started"));
  killed.signal(SIGKILL, false);
  const ProcessResult next = runProcess(rotelaQuiet(), {".", runOn(image, tmp.path()).env, ""});
  EXPECT_EQ(next.exit_status, 0) << next.errors;
  EXPECT_EQ(image.file("WINDOWS/WINCOM.SAV"), "the first WIN.COM");
  EXPECT_NE(image.file("WINDOWS/WIN.COM"), "the first WIN.COM");
  EXPECT_TRUE(nothingLeft(image, tmp.path()));
}

// A host fault while the files are staged (here a temporary folder so deep
// that WINDOWS/SYSTEM in it has too long a path) is a refusal, not a crash.
TEST(ImageStaging, AHostFaultIsARefusal) {
  FatImage image(ImageLayout::floppy, driveFiles());
  const std::string before = image.bytes();
  TempDir tmp;
  // The drive folder is TMPDIR/rotela-drive-XXXXXX/image/win31.img, 36 more bytes; its
  // WINDOWS fits in PATH_MAX and its WINDOWS/SYSTEM does not.
  std::string deep = tmp.path();
  while (deep.size() + 202 < 4048) deep += "/" + std::string(200, 'd');
  deep += "/" + std::string(4047 - deep.size(), 'd');
  fs::create_directories(deep);
  ASSERT_EQ(deep.size(), 4048u);
  GroupOptions options = runOn(image);
  options.env["TMPDIR"] = deep;
  options.env["ROTELA_EXIT_STATUS"] = "outcome";  // a launcher's exit status
  TempDir logs;
  options.env["ROTELA_STATUS"] = logs.path() + "/status";
  const ProcessResult result = runProcess(rotelaQuiet(), {".", options.env, ""});
  EXPECT_EQ(result.exit_status, 2) << result.errors;
  EXPECT_EQ(result.errors.rfind("rotela: ", 0), 0u) << result.errors;
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(image.bytes() == before) << "the image was changed";
  EXPECT_TRUE(nothingLeft(image, deep));
  EXPECT_EQ(readFile(logs.path() + "/status"), "image-refused\n");
}

// A host tool that is not installed is named with the Debian package that
// has it, and nothing more is advised: mtools for rotela-logo (no tool at
// all on PATH), dosfstools for a rotation (mtools there, fsck.fat not).
TEST(ImageStaging, AMissingToolNamesItsPackage) {
  FatImage image(ImageLayout::floppy, driveFiles());
  TempDir bin;
  for (const char* tool : {"mattrib", "mcopy", "mdel", "mdir"}) {
    fs::create_symlink(hostProgram(tool, "mtools"), bin.path() + "/" + tool);
  }
  const std::string before = image.bytes();
  for (const auto& [program, path, message] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"rotela-logo", "/nonexistent", "mdir not found: apt-get install mtools"},
           {"rotela", bin.path(),
            "cannot check " + image.path() + ": fsck.fat not found: apt-get install dosfstools"}}) {
    SCOPED_TRACE(program);
    GroupOptions options = runOn(image);
    options.env["PATH"] = path;
    const std::vector<std::string> argv = {binaryDir() + "/" + program,
                                           program == "rotela" ? "{*}" : "current"};
    const ProcessResult result = runProcess(argv, {".", options.env, ""});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.errors.find(message + "\n"), std::string::npos) << result.errors;
    EXPECT_TRUE(image.bytes() == before) << "the image was changed";
  }
}

// A killed run's private folder goes with the next run; a folder that another
// run has only just made, and not yet locked, stays.
TEST(ImageStaging, LeftFoldersGoButOneJustMadeStays) {
  FatImage image(ImageLayout::floppy, driveFiles());
  TempDir tmp;
  fs::create_directories(tmp.path() + "/rotela-drive-KILLED/image");
  fs::create_directories(tmp.path() + "/rotela-new-MAKING");
  const ProcessResult result = runProcess(rotelaQuiet(), {".", runOn(image, tmp.path()).env, ""});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_FALSE(exists(tmp.path() + "/rotela-drive-KILLED"));
  EXPECT_TRUE(exists(tmp.path() + "/rotela-new-MAKING"));
}

// What killed runs left goes with the next run, which says so: a private
// folder in the temporary folder, a whole copy of the image beside it.
TEST(ImageLeftovers, GoWithTheNextRunWhichSaysSo) {
  FatImage image(ImageLayout::floppy, driveFiles());
  TempDir tmp;
  fs::create_directories(tmp.path() + "/rotela-image-KILLED");
  writeFile(tmp.path() + "/rotela-image-KILLED/qemu-nbd.err", "");
  fs::copy_file(image.path(), image.folder() + "/.rotela-AbC123");
  writeFile(image.folder() + "/.rotela-other", "not an image");
  const ProcessResult result = runProcess(rotelaQuiet(), {".", runOn(image, tmp.path()).env, ""});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_FALSE(exists(tmp.path() + "/rotela-image-KILLED"));
  EXPECT_FALSE(exists(image.folder() + "/.rotela-AbC123"));
  EXPECT_TRUE(exists(image.folder() + "/.rotela-other"));
  EXPECT_NE(result.errors.find("removed " + tmp.path() + "/rotela-image-KILLED"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("removed " + image.folder() + "/.rotela-AbC123"), std::string::npos)
      << result.errors;
}

// ------------------------------------------------------------------ full disk

// A file-size limit below the image's size: its private copy cannot be made,
// so nothing is staged and nothing written.
TEST(ImageFullDisk, ALimitBelowTheImagesSizeIsARefusal) {
  FatImage image(ImageLayout::floppy, driveFiles());
  const std::string before = image.bytes();
  TempDir tmp;
  GroupOptions options = runOn(image, tmp.path());
  options.file_size_limit_bytes = 1 << 20;        // the floppy's 1.44 MB do not fit
  options.env["ROTELA_EXIT_STATUS"] = "outcome";  // a launcher's exit status
  TempDir logs;
  options.env["ROTELA_STATUS"] = logs.path() + "/status";
  const GroupResult result = runGroup(rotelaQuiet(), options);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_TRUE(image.bytes() == before) << "the image was changed";
  EXPECT_TRUE(nothingLeft(image, tmp.path()));
  EXPECT_EQ(readFile(logs.path() + "/status"), "image-refused\n");
}

// A small file system (ROTELA_IMAGE_FULL_FS, mounted by the soak script) with
// room for the image and little more: written in place, it still rotates.
TEST(ImageFullDisk, SmallFileSystemStillRotates) {
  const char* mounted = std::getenv("ROTELA_IMAGE_FULL_FS");
  if (!mounted || !*mounted) GTEST_SKIP() << "ROTELA_IMAGE_FULL_FS names no small file system";
  FatImage made(ImageLayout::floppy, driveFiles());
  const std::string image_path = std::string(mounted) + "/win31.img";
  fs::copy_file(made.path(), image_path, fs::copy_options::overwrite_existing);
  GroupOptions options = runOn(made);
  options.env["DOSDRIVE_C"] = image_path;
  const ProcessResult result = runProcess(rotelaQuiet(), {".", options.env, ""});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(std::distance(fs::directory_iterator(mounted), fs::directory_iterator()), 1);
  fs::remove(image_path);
}

// ------------------------------------------------------------------ killed

// The drive under the kills: a floppy image, or a qcow2 made of it and read
// back through QEMU (whose cluster allocation a kill may leave leaked: a leak
// is counted, any other finding of qemu-img check fails).
class KilledImage {
 public:
  explicit KilledImage(bool qcow2) : qcow2_(qcow2), path_(floppy_.path()) {
    if (!qcow2_) return;
    path_ = dir_ / "win31.qcow2";
    runProcess({hostProgram("qemu-img", "qemu-utils"), "convert", "-f", "raw", "-O", "qcow2",
                floppy_.path(), path_},
               {});
  }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] GroupOptions options(const std::string& tmp) const {
    GroupOptions options = runOn(floppy_, tmp);
    options.env["DOSDRIVE_C"] = path_;
    return options;
  }
  [[nodiscard]] std::optional<std::string> file(const std::string& name) const {
    if (!qcow2_) return floppy_.file(name);
    TempDir out;
    const std::string raw = out / "raw.img";
    runProcess({hostProgram("qemu-img", "qemu-utils"), "convert", "-U", "-f", "qcow2", "-O", "raw",
                path_, raw},
               {});
    if (runProcess({hostProgram("mcopy", "mtools"), "-n", "-i", raw, "::/" + name, out / "f"},
                   {".", {{"MTOOLS_SKIP_CHECK", "1"}}, ""})
            .exit_status != 0)
      return std::nullopt;
    return readFile(out / "f");
  }
  [[nodiscard]] testing::AssertionResult clean() {
    if (!qcow2_) return floppy_.clean();
    const ProcessResult check =
        runProcess({hostProgram("qemu-img", "qemu-utils"), "check", "-q", path_}, {});
    if (check.exit_status == 3) ++leaks_;  // leaked clusters only
    if (check.exit_status != 0 && check.exit_status != 3)
      return testing::AssertionFailure() << "qemu-img check: " << check.output << check.errors;
    TempDir out;
    const std::string raw = out / "raw.img";
    runProcess({hostProgram("qemu-img", "qemu-utils"), "convert", "-U", "-f", "qcow2", "-O", "raw",
                path_, raw},
               {});
    const ProcessResult fsck = runProcess({hostProgram("fsck.fat", "dosfstools"), "-n", raw}, {});
    if (fsck.exit_status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "fsck.fat -n: " << fsck.output;
  }
  /// Nothing but the image in its folder.
  [[nodiscard]] testing::AssertionResult alone() const {
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
      if (entry.path() != path_) return testing::AssertionFailure() << "left: " << entry.path();
    }
    return testing::AssertionSuccess();
  }
  [[nodiscard]] std::size_t leaks() const { return leaks_; }

 private:
  FatImage floppy_{ImageLayout::floppy, driveFiles()};
  TempDir dir_;
  bool qcow2_;
  std::string path_;
  std::size_t leaks_ = 0;
};

class ImageKilled : public testing::TestWithParam<bool> {};

// The tree is killed at a random moment within the time of a whole run; the
// image is then the old one or wholly rotated, and the next run goes on.
TEST_P(ImageKilled, AtRandomMoments) {
  const std::size_t kills = fromEnvironment("ROTELA_IMAGE_KILLS", 6);
  const unsigned seed =
      static_cast<unsigned>(fromEnvironment("ROTELA_FAULT_SEED", std::random_device()()));
  SCOPED_TRACE(testing::Message() << "ROTELA_FAULT_SEED=" << seed);
  std::mt19937 random(seed);
  KilledImage image(GetParam());
  TempDir tmp;
  const GroupOptions options = image.options(tmp.path());
  const auto winCom = [&](std::size_t installed) {
    return kWinCnf + kVgaLogo + kLogos[installed % 3].second;
  };

  // Sorted, the logos are a, b, c: the n-th whole run installs logo n - 1 (mod 3).
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runGroup(rotelaQuiet(), options).exit_status, 0);
  const auto whole_run = std::chrono::steady_clock::now() - start;
  std::size_t installed = 0;
  ASSERT_EQ(image.file("WINDOWS/WIN.COM"), winCom(installed));
  const auto longest_wait =
      std::chrono::duration_cast<std::chrono::microseconds>(whole_run * 6 / 5).count();

  std::size_t rotated = 0, rolled_back = 0;
  for (std::size_t round = 0; round < kills; ++round) {
    const std::optional<std::string> before = image.file("WINDOWS/WIN.COM");
    const auto wait = std::chrono::microseconds(
        std::uniform_int_distribution<long long>(0, longest_wait)(random));
    SCOPED_TRACE(testing::Message()
                 << "round " << round << ", killed after " << wait.count() << " us");
    {
      TempDir io;
      ProcessGroup group(rotelaQuiet(), options, io / "out");
      std::this_thread::sleep_for(wait);
      group.kill();
      (void)group.wait();
    }
    // A run killed while it wrote left its journal: the next one, even
    // rotela-logo's, puts the old state back first; one killed while it
    // wrote the journal itself had written nothing else, and its journal goes.
    if (exists(image.path() + ".rotela-journal")) {
      const ProcessResult current =
          runProcess({binaryDir() + "/rotela-logo", "current"}, {".", options.env, ""});
      ASSERT_EQ(current.exit_status, 0) << current.errors;
      ASSERT_TRUE(current.errors.find("rolled ") != std::string::npos ||
                  current.errors.find("removed the unfinished journal") != std::string::npos)
          << current.errors;
      ASSERT_EQ(image.file("WINDOWS/WIN.COM"), before) << "not rolled back";
      ++rolled_back;
    }
    ASSERT_TRUE(image.clean());
    if (image.file("WINDOWS/WIN.COM") != before) {
      ASSERT_EQ(image.file("WINDOWS/WIN.COM"), winCom(++installed)) << "not wholly rotated";
      ++rotated;
    }
    ASSERT_TRUE(image.alone());
  }
  // A whole run goes on from where the kills left it, and clears what they left.
  ASSERT_EQ(runGroup(rotelaQuiet(), options).exit_status, 0);
  EXPECT_EQ(image.file("WINDOWS/WIN.COM"), winCom(++installed));
  EXPECT_EQ(image.file("WINDOWS/WINCOM.SAV"), "the first WIN.COM");
  EXPECT_TRUE(image.clean());
  EXPECT_TRUE(image.alone());
  // A folder killed in the instant between its making and its lock keeps its
  // first name for a minute, until a run may take it for abandoned.
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    if (!entry.path().filename().string().starts_with("rotela-new-"))
      ADD_FAILURE() << "left: " << entry.path();
  }
  std::printf(
      "image kills (%s): %zu (seed %u, waits up to %lld us); rotated before the kill: %zu, "
      "rolled back: %zu, qcow2 with leaked clusters: %zu\n",
      GetParam() ? "qcow2" : "raw", kills, seed, static_cast<long long>(longest_wait), rotated,
      rolled_back, image.leaks());
}

INSTANTIATE_TEST_SUITE_P(Containers, ImageKilled, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qcow2" : "Raw"; });

// ------------------------------------------------------------------ failed calls

class ImageFailedCall : public testing::TestWithParam<bool> {};

// Each host call of the table made to fail in a run on an image drive, by the
// build's rotela_failing_call (tests/support/failing_call.cc): the run rotates,
// reports a DOS failure (exit status 0) or refuses the image (1), and the image
// then checks clean with a whole WIN.COM, once a journal left beside it is
// rolled back, with nothing else beside it. The suite fails each call of a run
// on a floppy image at its first time, and on a qcow2 of it its server's
// calls; scripts/fault-soak.sh (ROTELA_IMAGE_EACH_CALL=all) fails every call
// at its first, middle and last time on both.
TEST_P(ImageFailedCall, TheRunRotatesOrRefusesAndTheImageIsWhole) {
  const char* each = std::getenv("ROTELA_IMAGE_EACH_CALL");
  const bool all = each && std::string_view(each) == "all";
  KilledImage image(GetParam());
  TempDir tmp;
  const GroupOptions options = image.options(tmp.path());
  const auto run = [&](const std::string& setting) {
    std::map<std::string, std::string> env = options.env;
    env["ROTELA_TEST_FAIL_CALL"] = setting;
    return runProcess({binaryDir() + "/rotela_failing_call", "{*}"}, {".", env, ""});
  };
  // Which logo WIN.COM is made with: -1 for none (the first WIN.COM, or damaged).
  const auto installedLogo = [&] {
    const std::optional<std::string> win_com = image.file("WINDOWS/WIN.COM");
    for (int logo = 0; logo < 3; ++logo) {
      if (win_com == kWinCnf + kVgaLogo + kLogos[logo].second) return logo;
    }
    return -1;
  };
  // The counting run is the first whole one: it installs the first logo.
  const ProcessResult counted = run("count");
  ASSERT_EQ(counted.exit_status, 0) << counted.errors;
  ASSERT_EQ(installedLogo(), 0);
  const std::map<std::string, int> calls = callCounts(counted.errors);
  const std::set<std::string> server_calls = {"fork", "socket", "bind", "listen"};
  if (GetParam()) {
    for (const std::string& call : server_calls) EXPECT_TRUE(calls.count(call)) << call;
  }
  for (const auto& [call, count] : calls) {
    if (!all && GetParam() && !server_calls.count(call)) continue;
    const std::set<int> times = all ? std::set<int>{1, (count + 1) / 2, count} : std::set<int>{1};
    for (const int nth : times) {
      SCOPED_TRACE(testing::Message() << call << " #" << nth);
      const int before = installedLogo();
      const ProcessResult result = run(call + ":" + std::to_string(nth) + ":5");
      ASSERT_TRUE(result.exit_status == 0 || result.exit_status == 1)
          << result.exit_status << "\n"
          << result.output << result.errors;
      if (exists(image.path() + ".rotela-journal")) {
        const ProcessResult current =
            runProcess({binaryDir() + "/rotela-logo", "current"}, {".", options.env, ""});
        ASSERT_EQ(current.exit_status, 0) << current.errors;
        ASSERT_EQ(installedLogo(), before) << "not rolled back";
      }
      ASSERT_TRUE(image.clean());
      // A run that fails after the archive's comment has moved on leaves the
      // old WIN.COM, and the next one installs the logo after the comment's.
      ASSERT_NE(installedLogo(), -1) << "WIN.COM is damaged";
      ASSERT_TRUE(image.alone());
    }
  }
  // A whole run goes on from there, and clears what the failed ones left.
  const int before = installedLogo();
  ASSERT_EQ(runGroup(rotelaQuiet(), options).exit_status, 0);
  EXPECT_NE(installedLogo(), before);
  EXPECT_TRUE(image.clean());
  EXPECT_TRUE(image.alone());
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    if (!entry.path().filename().string().starts_with("rotela-new-"))
      ADD_FAILURE() << "left: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, ImageFailedCall, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Qcow2" : "Raw"; });

}  // namespace
}  // namespace rotela::test
