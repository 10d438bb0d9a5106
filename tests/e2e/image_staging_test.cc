// Staging out of an image drive: names that mtools would take for patterns or
// options, names that only look alike, a temporary folder that fills up, a
// file-size limit, and logos on a folder drive beside the image.
//
// scripts/fault-soak.sh runs the long form of the file-size sweep
// (ROTELA_IMAGE_LIMIT_STEP_KB).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/fat_image.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

namespace fs = std::filesystem;

const std::string kWinCnf = std::string("CNF\x1a\0", 5) + std::string(2000, 'c');
const std::string kVgaLogo = std::string("LGO\0\x1a", 5) + std::string(900, 'v');
const std::string kFirstWinCom = "the first WIN.COM";

std::string logo(char fill) { return "RLE" + std::string(3000 + fill, fill); }
std::string winCom(char fill) { return kWinCnf + kVgaLogo + logo(fill); }
std::string archiveOf(const std::string& fills) {
  std::vector<std::pair<std::string, std::string>> members;
  for (const char fill : fills) members.push_back({std::string(1, fill) + ".rle", logo(fill)});
  return zipOf(members);
}

// Which logo WIN.COM holds, by its fill; '1' for the first WIN.COM, '?' for another.
char logoIn(const std::optional<std::string>& win_com) {
  if (win_com == kFirstWinCom) return '1';
  for (const char fill : std::string("abcdpqxy")) {
    if (win_com == winCom(fill)) return fill;
  }
  return '?';
}

std::map<std::string, std::string> windowsFiles() {
  return {{"WINDOWS/SYSTEM/WIN.CNF", kWinCnf},
          {"WINDOWS/SYSTEM/VGALOGO.LGO", kVgaLogo},
          {"WINDOWS/WIN.COM", kFirstWinCom}};
}

std::map<std::string, std::string> withArchive() {
  auto files = windowsFiles();
  files["WINDOWS/RLE/RLE.ZIP"] = archiveOf("abc");
  return files;
}

ProcessResult rotela(const std::map<std::string, std::string>& env,
                     const std::vector<std::string>& args = {"{*}"}) {
  std::vector<std::string> argv = {binaryDir() + "/rotela"};
  argv.insert(argv.end(), args.begin(), args.end());
  TempDir elsewhere;
  return runProcess(argv, {elsewhere.path(), env, ""});
}

// ------------------------------------------------------------------ names

// Folders whose names mtools would read as a pattern or an option, on an
// image as on a folder: the same output, the same logo installed.
TEST(ImageNames, PatternAndDashNamesAsOnAFolder) {
  auto files = windowsFiles();
  files["Logos[1]/RLE.ZIP"] = archiveOf("xy");
  files["LOGOS1/RLE.ZIP"] = archiveOf("pq");
  files["-logos/RLE.ZIP"] = archiveOf("d");
  FatImage image(ImageLayout::floppy, files);
  TempDir folder;
  for (const auto& [name, bytes] : files) writeFile(folder / name, bytes);
  const std::map<std::string, std::string> on_folder = {{"DOSDRIVE_C", folder.path()},
                                                        {"ROTELA_SOUND", "none"}};
  struct Case {
    const char* logo_dir;
    std::optional<char> installed;  // none: no such folder, nothing installed
  } cases[] = {
      {"\\Logos[1]\\", 'x'}, {"\\LOGOS1\\", 'p'}, {"\\Logos[1]", 'y'}, {"\\-logos\\", 'd'},
      {"-logos", 'd'},       {"\\LOG?S1\\", {}},  {"\\LOGOS*\\", {}},  {"\\Logos[1]x\\", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logo_dir);
    const char before = logoIn(image.file("WINDOWS/WIN.COM"));
    const ProcessResult on_image = rotela(image.env(), {c.logo_dir});
    const ProcessResult expected = rotela(on_folder, {c.logo_dir});
    EXPECT_EQ(on_image.exit_status, 0) << on_image.errors;
    EXPECT_EQ(on_image.output, expected.output);
    EXPECT_EQ(logoIn(image.file("WINDOWS/WIN.COM")), logoIn(readFile(folder / "WINDOWS/WIN.COM")));
    EXPECT_EQ(logoIn(image.file("WINDOWS/WIN.COM")), c.installed.value_or(before));
    // A folder met by its long name is named as DOS knows it.
    if (std::string(c.logo_dir).starts_with("\\Logos[1]\\")) {
      EXPECT_NE(on_image.errors.find("met by its long name, Logos[1]; DOS names it LOGOS_~1"),
                std::string::npos)
          << on_image.errors;
    }
    EXPECT_TRUE(image.clean());
  }
}

// Gives the 8.3 entry `from` (11 bytes, as the directory holds it) of the
// image the name `to`, and its long name entries the checksum of the new name.
void renameShortEntry(const std::string& image, const std::string& from, const std::string& to) {
  std::string bytes = readFile(image).value();
  const auto checksum = [](const std::string& name) {
    unsigned sum = 0;
    for (const char c : name)
      sum = (((sum & 1) << 7) + (sum >> 1) + static_cast<unsigned char>(c)) & 0xFF;
    return static_cast<char>(sum);
  };
  const std::size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(from, at + 1), std::string::npos);
  bytes.replace(at, 11, to);
  for (std::size_t entry = at - 32; static_cast<unsigned char>(bytes[entry + 11]) == 0x0F;
       entry -= 32) {
    bytes[entry + 13] = checksum(to);
    if (bytes[entry] & 0x40) break;
  }
  std::ofstream(image, std::ios::binary) << bytes;
}

// WINXCOM's long name is wiN.cOm: DOS's WIN.COM is another file, which
// mtools cannot tell from it. The run changes nothing and says which is which.
TEST(ImageNames, ALongNameOnAnotherFileIsNotTakenForWinCom) {
  auto files = withArchive();
  files.erase("WINDOWS/WIN.COM");
  files["WINDOWS/wiN.cOm"] = "not WIN.COM";
  FatImage image(ImageLayout::floppy, files);
  renameShortEntry(image.path(), "WIN     COM", "WINXCOM    ");
  ASSERT_EQ(image.mtools({"mcopy", "/dev/null", "::/WINDOWS/WINYCOM"}), 0);
  renameShortEntry(image.path(), "WINYCOM    ", "WIN     COM");
  ASSERT_TRUE(image.clean());
  const std::string before = image.bytes();
  TempDir logs;
  auto env = image.env();
  env["ROTELA_STATUS"] = logs / "status";
  const ProcessResult run = rotela(env);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("WINDOWS\\WIN.COM is the 8.3 name of one file and the long name of "
                            "another, WINDOWS\\WINXCOM (long name wiN.cOm)"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(readFile(logs / "status"), "image-refused\n");
  EXPECT_TRUE(image.bytes() == before) << "the image was changed";
}

// ------------------------------------------------------------------ TMPDIR

TEST(ImageTemporaryFolder, MissingOrAFileIsNamedAsSuch) {
  FatImage image(ImageLayout::floppy, withArchive());
  const std::string before = image.bytes();
  TempDir tmp;
  writeFile(tmp / "file", "");
  struct Case {
    std::string tmpdir;
    const char* message;
  } cases[] = {{tmp / "missing", "/missing does not exist"},
               {tmp / "file", "/file is not a folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir);
    auto env = image.env();
    env["TMPDIR"] = c.tmpdir;
    const ProcessResult run = rotela(env);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.errors.find("rotela: TMPDIR=" + c.tmpdir), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_TRUE(image.bytes() == before) << "the image was changed";
  }
}

// A small tmpfs as TMPDIR, filled up for one host tool of the run at a time
// (each mdir, mattrib, mcopy, fsck.fat) and emptied again after it. Each run
// refuses, the image as it was, or rotates right; WINCOM.SAV stays the first
// WIN.COM throughout.
TEST(ImageTemporaryFolder, FullAtEachStepOfStaging) {
  if (geteuid() != 0) GTEST_SKIP() << "a tmpfs of its own needs root";
  TempDir tmp, bin, logs;
  if (mount("tmpfs", tmp.path().c_str(), "tmpfs", 0, "size=2m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{tmp.path()};
  // Each tool counts its call; the one whose number is in `full` meets a full TMPDIR.
  for (const char* tool : {"mdir", "mattrib", "mcopy", "fsck.fat"}) {
    const std::string real = hostProgram(tool, *tool == 'f' ? "dosfstools" : "mtools");
    writeFile(bin / tool, "#!/bin/sh\necho >> '" + logs / "calls" +
                              "'\n"
                              "if [ \"$(wc -l < '" +
                              logs / "calls" + "')\" = \"$(cat '" + logs / "full" +
                              "' 2>/dev/null)\" ]; then\n"
                              "  head -c 4000000 /dev/zero > \"$TMPDIR/filler\" 2>/dev/null\n"
                              "  '" +
                              real +
                              "' \"$@\"; status=$?; rm -f \"$TMPDIR/filler\"; exit $status\n"
                              "fi\nexec '" +
                              real + "' \"$@\"\n");
    ASSERT_EQ(chmod((bin / tool).c_str(), 0755), 0);
  }
  auto files = withArchive();
  files["WINDOWS/WINCOM.SAV"] = kFirstWinCom;
  files["WINDOWS/WIN.COM"] = winCom('a');
  FatImage image(ImageLayout::floppy, files);
  auto env = image.env();
  env["TMPDIR"] = tmp.path();
  env["PATH"] = bin.path() + ":" + std::getenv("PATH");
  // A whole run, to count the calls: the steps to try.
  ASSERT_EQ(rotela(env).exit_status, 0);
  const std::string calls = readFile(logs / "calls").value();
  const auto steps = static_cast<std::size_t>(std::count(calls.begin(), calls.end(), '\n'));
  char installed = 'a';
  std::size_t refused = 0;
  for (std::size_t step = 1; step <= steps; ++step) {
    SCOPED_TRACE(testing::Message() << "TMPDIR full at call " << step << " of " << steps);
    writeFile(logs / "calls", "");
    writeFile(logs / "full", std::to_string(step) + "\n");
    const std::string before = image.bytes();
    const ProcessResult run = rotela(env);
    if (run.exit_status == 0) {
      installed = installed == 'c' ? 'a' : static_cast<char>(installed + 1);
      EXPECT_EQ(logoIn(image.file("WINDOWS/WIN.COM")), installed) << run.errors;
    } else {
      ++refused;
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(run.errors.find("full"), std::string::npos) << run.errors;
      EXPECT_TRUE(image.bytes() == before) << "a refused run changed the image";
    }
    EXPECT_EQ(logoIn(image.file("WINDOWS/WINCOM.SAV")), '1');
    EXPECT_TRUE(image.clean());
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 0);
  }
  // The copies out met the full folder: those runs were refused.
  EXPECT_GT(refused, 0u);
}

// ------------------------------------------------------------------ ulimit -f

// `ulimit -f` as a shell sets it, SIGXFSZ left as it is: each run ends with a
// message and a status line (where the limit leaves room for one), never
// killed without a word; the image is the old one or rotated.
TEST(ImageFileSizeLimit, AMessageAndAStatusLineAtEveryLimit) {
  std::vector<std::size_t> limits_kb = {0, 1, 4, 64, 1024, 1439, 1440, 2048};
  if (const char* step = std::getenv("ROTELA_IMAGE_LIMIT_STEP_KB"); step && *step) {
    limits_kb.clear();
    for (std::size_t kb = 0; kb <= 2048; kb += std::strtoull(step, nullptr, 10))
      limits_kb.push_back(kb);
  }
  FatImage image(ImageLayout::floppy, withArchive());
  TempDir logs;
  auto env = image.env();
  env["ROTELA_STATUS"] = logs / "status";
  const std::string bash = hostProgram("bash", "bash");
  char installed = 0;
  std::size_t rotated = 0;
  for (const std::size_t kb : limits_kb) {
    SCOPED_TRACE(testing::Message() << "ulimit -f " << kb);
    fs::remove(logs / "status");
    const std::string before = image.bytes();
    // Only rotela's tree has the limit; what reads its output (both streams) has none.
    const ProcessResult run = runProcess(
        {bash, "-c",
         "set -o pipefail; ( ulimit -f " + std::to_string(kb) + "; exec \"$0\" '{*}' 2>&1 ) | cat",
         binaryDir() + "/rotela"},
        {".", env, ""});
    EXPECT_TRUE(run.exit_status == 0 || run.exit_status == 1)
        << "ended by SIGXFSZ? " << run.exit_status;
    const std::optional<std::string> status = readFile(logs / "status");
    EXPECT_TRUE(status || run.output.find("cannot write the status file") != std::string::npos)
        << run.output;
    if (image.bytes() == before) {
      EXPECT_NE(run.output.find("rotela: "), std::string::npos) << "refused without a word";
      if (status) {
        EXPECT_TRUE(status->starts_with("image-")) << *status;
      }
    } else {
      installed = installed == 0 || installed == 'c' ? 'a' : static_cast<char>(installed + 1);
      EXPECT_EQ(logoIn(image.file("WINDOWS/WIN.COM")), installed);
      EXPECT_EQ(logoIn(image.file("WINDOWS/WINCOM.SAV")), '1');
      EXPECT_TRUE(image.clean());
      if (status) {
        EXPECT_EQ(*status,
                  std::string("installed ") + static_cast<char>(installed - 32) + ".RLE\n");
      }
      ++rotated;
    }
  }
  EXPECT_GT(rotated, 0u);
  std::printf("image file-size limits: %zu runs, %zu rotated\n", limits_kb.size(), rotated);
}

// ------------------------------------------------------------------ drives together

// C: an image, the logos on a folder D:. A write-back that is refused (here
// an emulator writes to the image while the run checks its changes) moves D:'s
// comment on no more than the image; the next whole runs go on from the first logo.
TEST(ImageWithLogosOnAFolderDrive, ARefusedWriteBackLeavesTheCommentAsItWas) {
  FatImage image(ImageLayout::floppy, windowsFiles());
  TempDir d, bin, logs;
  writeFile(d / "LOGOS/RLE.ZIP", archiveOf("abc"));
  const std::string archive = readFile(d / "LOGOS/RLE.ZIP").value();
  // The second check is of the run's changes; the first was of the image as it was.
  writeFile(bin / "fsck.fat", "#!/bin/sh\necho >> '" + logs / "calls" +
                                  "'\n"
                                  "[ \"$(wc -l < '" +
                                  logs / "calls" + "')\" -eq 2 ] && printf x >> '" + image.path() +
                                  "'\nexec '" + hostProgram("fsck.fat", "dosfstools") +
                                  "' \"$@\"\n");
  ASSERT_EQ(chmod((bin / "fsck.fat").c_str(), 0755), 0);
  auto env = image.env();
  env["DOSDRIVE_D"] = d.path();
  env["ROTELA_STATUS"] = logs / "status";
  auto changing = env;
  changing["PATH"] = bin.path() + ":" + std::getenv("PATH");
  const std::string before = image.bytes();
  const ProcessResult refused = rotela(changing, {"{*}", "D:\\LOGOS"});
  EXPECT_EQ(refused.exit_status, 1) << refused.errors;
  EXPECT_EQ(readFile(logs / "status"), "image-not-written\n");
  EXPECT_TRUE(image.bytes() == before + "x") << "the image was changed";
  EXPECT_TRUE(readFile(d / "LOGOS/RLE.ZIP") == archive) << "D:'s archive was changed";
  std::string bytes = image.bytes();
  bytes.pop_back();
  writeFile(image.path(), bytes);
  for (const char expected : {'a', 'b'}) {
    const ProcessResult run = rotela(env, {"{*}", "D:\\LOGOS"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(logoIn(image.file("WINDOWS/WIN.COM")), expected);
  }
}

}  // namespace
}  // namespace rotela::test
