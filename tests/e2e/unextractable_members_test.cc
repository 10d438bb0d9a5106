// Members that PKUNZIP can never extract must not pin the rotation: those the
// listing shows as such (encrypted, a method it does not read) are skipped
// with their reason, and one whose data turns out damaged is passed over
// after its run. A tab in the logo directory reaches the listing as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/fault_drive.h"
#include "support/process_group.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

// Adds `name` to `archive` with `argv` (a program and its options), run in a
// folder that holds only that file.
void addMember(const std::string& archive, std::vector<std::string> argv, const std::string& name,
               const std::string& bytes) {
  TempDir source;
  writeFile(source / name, bytes);
  argv.push_back(archive);
  argv.push_back(name);
  ASSERT_EQ(runProcess(argv, {source.path(), {}, ""}).exit_status, 0) << argv[0];
}

TEST(UnextractableMembers, EncryptedAndDeflate64AreSkippedOnEveryRun) {
  FaultDrive drive(
      {{"a.rle", noise(1000, 60)}, {"b.rle", noise(1200, 61)}, {"c.rle", noise(1400, 62)}}, 2000,
      1000);
  // A Deflate64 member sorts between the others, an encrypted one after them.
  addMember(drive.archive(), {hostProgram("7z", "7zip"), "a", "-bd", "-tzip", "-mm=Deflate64"},
            "bb.rle", std::string(3000, 'd'));
  addMember(drive.archive(), {hostProgram("zip", "zip"), "-q", "-e", "-P", "secret"}, "locked.rle",
            noise(900, 63));
  std::vector<std::string> loud = drive.rotelaCommand();
  loud.pop_back();
  for (const char* next : {"A.RLE", "B.RLE", "C.RLE", "A.RLE", "B.RLE", "C.RLE"}) {
    SCOPED_TRACE(next);
    const GroupResult run = runGroup(loud, drive.runOptions());
    EXPECT_TRUE(
        run.output.ends_with("\r\nBB      .RLE is compressed with Deflate64: skipping\r\n"
                             "LOCKED  .RLE is encrypted: skipping\r\n"))
        << run.output;
    EXPECT_EQ(drive.state().comment, next);
    EXPECT_EQ(drive.state().win_com, drive.joined(next));
  }
  // Quiet, the skipping is silent.
  EXPECT_EQ(runGroup(drive.rotelaCommand(), drive.runOptions()).output, "");
  EXPECT_EQ(drive.state().comment, "A.RLE");
}

TEST(UnextractableMembers, DamagedDataIsNotInstalledAndPassedOver) {
  const std::string damaged = noise(2000, 65);
  FaultDrive drive({{"a.rle", noise(1000, 64)}, {"b.rle", damaged}, {"c.rle", noise(1400, 66)}},
                   2000, 1000);
  // Noise is stored as it is: one byte changed fails the member's CRC-32.
  std::string archive = readFile(drive.archive()).value();
  const std::size_t at = archive.find(damaged);
  ASSERT_NE(at, std::string::npos);
  archive[at + 1000] = static_cast<char>(archive[at + 1000] ^ 0x40);
  writeFile(drive.archive(), archive);

  EXPECT_EQ(runGroup(drive.rotelaCommand(), drive.runOptions()).output, "");
  EXPECT_EQ(drive.state().win_com, drive.joined("A.RLE"));
  const GroupResult failed = runGroup(drive.rotelaCommand(), drive.runOptions());
  EXPECT_EQ(failed.output, "WIN.COM not rebuilt -- B.RLE not installed\r\n");
  EXPECT_EQ(drive.state().win_com, drive.joined("A.RLE"));
  EXPECT_EQ(drive.state().comment, "B.RLE");
  EXPECT_FALSE(exists(drive.path("B.RLE")));
  EXPECT_EQ(runGroup(drive.rotelaCommand(), drive.runOptions()).output, "");
  EXPECT_EQ(drive.state().win_com, drive.joined("C.RLE"));
}

// The interpreter takes the tab for a blank, so the listing line names no
// archive and the run ends there; nothing else runs and nothing changes.
TEST(UnextractableMembers, TabBeforeTheLogoDirEndsInNoRles) {
  FaultDrive drive({{"a.rle", noise(1000, 67)}}, 2000, 1000);
  std::filesystem::create_directories(drive.path("logos"));
  std::filesystem::copy_file(drive.archive(), drive.path("logos/rle.zip"));
  TempDir logs;
  const std::string comspec = logs / "comspec";
  writeFile(comspec, "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" + (logs / "commands") + "'\nexec '" +
                         helperDir() + "/command' \"$@\"\n");
  chmod(comspec.c_str(), 0755);
  const auto before = snapshot(drive.root());
  GroupOptions options = drive.runOptions();
  options.env["COMSPEC"] = comspec;
  const GroupResult run = runGroup({binaryDir() + "/rotela", "{*}\tlogos"}, options);
  EXPECT_EQ(run.output, "No RLE's found -- check command line = \\\tLOGOS\\\r\n");
  EXPECT_EQ(readFile(logs / "commands"), "pkunzip -v \\\tLOGOS\\rle.zip > temp.$$$\n");
  EXPECT_EQ(snapshot(drive.root()), before);
}

}  // namespace
}  // namespace rotela::test
