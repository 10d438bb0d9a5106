// The write-back's rollback journal on a whole run: a run killed between
// every pair of its steps, after which the next run rolls back and rotates; a
// full disk while it is written; and two runs at once on one image, which take
// turns.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/fat_image.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

const std::string kWinCnf = std::string("CNF\x1a\0", 5) + std::string(2200, 'c');
const std::string kVgaLogo = std::string("LGO\0\x1a", 5) + std::string(600, 'v');
const std::vector<std::pair<std::string, std::string>> kLogos = {
    {"a.rle", "RLE" + std::string(15000, 'a')},
    {"b.rle", "RLE" + std::string(800, 'b')},
    {"c.rle", "RLE" + std::string(7000, 'c')}};

std::map<std::string, std::string> driveFiles() {
  return {{"WINDOWS/SYSTEM/WIN.CNF", kWinCnf},
          {"WINDOWS/SYSTEM/VGALOGO.LGO", kVgaLogo},
          {"WINDOWS/WIN.COM", "the first WIN.COM"},
          {"WINDOWS/RLE/RLE.ZIP", zipOf(kLogos)}};
}

std::string winCom(std::size_t logo) { return kWinCnf + kVgaLogo + kLogos[logo % 3].second; }

// Killed runs leave their private folders in a temporary folder of the test's own.
ProcessResult rotela(const std::string& disk, const std::map<std::string, std::string>& more = {}) {
  std::map<std::string, std::string> env = {
      {"DOSDRIVE_C", disk}, {"ROTELA_SOUND", "none"}, {"TMPDIR", disk.substr(0, disk.rfind('/'))}};
  for (const auto& [key, value] : more) env[key] = value;
  TempDir elsewhere;
  return runProcess({binaryDir() + "/rotela", "{*}"}, {elsewhere.path(), env, ""});
}

ProcessResult tool(const std::vector<std::string>& argv) {
  return runProcess(argv, {".", {{"MTOOLS_SKIP_CHECK", "1"}}, ""});
}

// The drive as a raw disk: the image itself, or a qcow2 read back through QEMU.
struct Drive {
  FatImage floppy{ImageLayout::floppy, driveFiles()};
  std::string path;
  bool qcow2 = false;

  explicit Drive(bool as_qcow2) : path(floppy.path()), qcow2(as_qcow2) {
    if (!qcow2) return;
    path = floppy.folder() + "/win31.qcow2";
    tool({hostProgram("qemu-img", "qemu-utils"), "convert", "-f", "raw", "-O", "qcow2",
          floppy.path(), path});
  }
  [[nodiscard]] std::optional<std::string> file(const std::string& name) const {
    TempDir out;
    std::string raw = path;
    if (qcow2) {
      raw = out / "raw.img";
      tool({hostProgram("qemu-img", "qemu-utils"), "convert", "-U", "-f", "qcow2", "-O", "raw",
            path, raw});
    }
    if (tool({hostProgram("mcopy", "mtools"), "-n", "-i", raw, "::/" + name, out / "f"})
            .exit_status != 0)
      return std::nullopt;
    return readFile(out / "f");
  }
  [[nodiscard]] bool journalled() const { return exists(path + ".rotela-journal"); }
};

// After a kill between two steps of the write-back, the next run rolls back
// what had been written (saying so) and rotates on from the old state; after
// a kill once the journal was gone, the run had rotated whole.
struct KillStep {
  const char* name;
  bool rotated;  ///< the killed run's rotation stands
  bool qcow2;
};

void PrintTo(const KillStep& step, std::ostream* out) {
  *out << (step.qcow2 ? "qcow2 " : "raw ") << step.name;
}

class JournalKilled : public testing::TestWithParam<KillStep> {};

TEST_P(JournalKilled, AfterTheStepTheNextRunRollsBackAndRotates) {
  const KillStep& step = GetParam();
  const Drive drive(step.qcow2);
  ASSERT_EQ(rotela(drive.path).exit_status, 0);  // installs a
  const ProcessResult killed = rotela(drive.path, {{"ROTELA_TEST_KILL_AT", step.name}});
  EXPECT_EQ(killed.exit_status, -1) << killed.errors;
  EXPECT_EQ(drive.journalled(), !step.rotated);
  const ProcessResult next = rotela(drive.path);
  ASSERT_EQ(next.exit_status, 0) << next.errors;
  EXPECT_EQ(next.errors.find("rolled ") != std::string::npos, !step.rotated) << next.errors;
  EXPECT_NE(next.errors.find("removed " + drive.floppy.folder() + "/rotela-image-"),
            std::string::npos)
      << next.errors;
  EXPECT_FALSE(drive.journalled());
  EXPECT_EQ(drive.file("WINDOWS/WIN.COM"), winCom(step.rotated ? 2 : 1));
  EXPECT_EQ(drive.file("WINDOWS/WINCOM.SAV"), "the first WIN.COM");
  if (!step.qcow2) {
    EXPECT_TRUE(drive.floppy.clean());
  }
}

std::vector<KillStep> killSteps() {
  std::vector<KillStep> steps;
  for (const bool qcow2 : {false, true}) {
    for (const auto& [name, rotated] :
         std::vector<std::pair<const char*, bool>>{{"journal-written", false},
                                                   {"first-patch-written", false},
                                                   {"patches-written", false},
                                                   {"flushed", false},
                                                   {"checked", false},
                                                   {"journal-removed", true}}) {
      steps.push_back({name, rotated, qcow2});
    }
  }
  return steps;
}

INSTANTIATE_TEST_SUITE_P(Steps, JournalKilled, testing::ValuesIn(killSteps()),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.qcow2 ? "Qcow2_" : "Raw_") + info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A rollback killed half way is done again, whole, by the run after it; and
// rotela-logo rolls back before it reads.
TEST(JournalRollbackKilled, ItIsDoneAgainWhole) {
  const Drive drive(false);
  ASSERT_EQ(rotela(drive.path).exit_status, 0);
  ASSERT_EQ(rotela(drive.path, {{"ROTELA_TEST_KILL_AT", "patches-written"}}).exit_status, -1);
  ASSERT_EQ(rotela(drive.path, {{"ROTELA_TEST_KILL_AT", "rollback-record"}}).exit_status, -1);
  ASSERT_TRUE(drive.journalled());
  TempDir elsewhere;
  const ProcessResult current = runProcess(
      {binaryDir() + "/rotela-logo", "current"},
      {elsewhere.path(),
       {{"DOSDRIVE_C", drive.path}, {"ROTELA_SOUND", "none"}, {"TMPDIR", drive.floppy.folder()}},
       ""});
  EXPECT_EQ(current.exit_status, 0) << current.errors;
  EXPECT_NE(current.errors.find("rolled "), std::string::npos) << current.errors;
  EXPECT_NE(current.output.find("Installed: A.RLE"), std::string::npos) << current.output;
  EXPECT_FALSE(drive.journalled());
  EXPECT_TRUE(drive.floppy.clean());
  ASSERT_EQ(rotela(drive.path).exit_status, 0);
  EXPECT_EQ(drive.file("WINDOWS/WIN.COM"), winCom(1));
}

// Two runs started at once on one image both rotate, one after the other.
TEST(ImageRunsAtOnce, BothRotateInTurn) {
  for (const bool qcow2 : {false, true}) {
    SCOPED_TRACE(qcow2 ? "qcow2" : "raw");
    const Drive drive(qcow2);
    ProcessResult first, second;
    std::thread other([&] { first = rotela(drive.path); });
    second = rotela(drive.path);
    other.join();
    EXPECT_EQ(first.exit_status, 0) << first.errors;
    EXPECT_EQ(second.exit_status, 0) << second.errors;
    EXPECT_EQ(drive.file("WINDOWS/WIN.COM"), winCom(1));
    EXPECT_EQ(drive.file("WINDOWS/WINCOM.SAV"), "the first WIN.COM");
  }
}

// A file system with room for the image and little more (a tmpfs, as root):
// where the journal does not fit, the image is left as it was.
TEST(JournalFullDisk, TheImageIsLeftAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system takes root";
  TempDir mount_point;
  const FatImage made(ImageLayout::floppy, driveFiles());
  const std::uint64_t image_bytes = fs::file_size(made.path());
  std::size_t failed = 0;
  for (const std::uint64_t room : {0u, 4096u, 8192u, 65536u}) {
    SCOPED_TRACE(testing::Message() << room << " bytes of room");
    const std::string size = "size=" + std::to_string(image_bytes + room + (1 << 20));
    if (mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, size.c_str()) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string path = mount_point / "win31.img";
    fs::copy_file(made.path(), path);
    // Fill up all but `room`.
    const std::string filler = mount_point / "filler";
    tool(
        {hostProgram("dd", "coreutils"), "if=/dev/zero", "of=" + filler, "bs=4096", "status=none"});
    if (room > 0) fs::resize_file(filler, fs::file_size(filler) - room);
    const std::string before = readFile(path).value();
    TempDir tmp;  // the private copy goes elsewhere: only the journal meets the full disk
    const ProcessResult result = rotela(path, {{"TMPDIR", tmp.path()}});
    if (result.exit_status != 0) {
      ++failed;
      EXPECT_NE(result.errors.find("the disk is full"), std::string::npos) << result.errors;
      EXPECT_TRUE(readFile(path) == before) << "the image was changed";
    }
    EXPECT_FALSE(exists(path + ".rotela-journal"));
    umount(mount_point.path().c_str());
  }
  EXPECT_GT(failed, 0u) << "the journal never met a full disk";
}

}  // namespace
}  // namespace rotela::test
