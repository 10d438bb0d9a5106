// Files that the user names are written where they lead: a device or FIFO in
// place, a link's target, and only a regular file replaced beside-then-rename.
#include "dos/user_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "dos/dos_error.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

mode_t typeOf(const std::string& path, bool follow = false) {
  struct stat st {};
  EXPECT_EQ((follow ? stat : lstat)(path.c_str(), &st), 0) << path;
  return st.st_mode & S_IFMT;
}

// A null device to write: the real one only where this process cannot replace
// it, so that a fault here never costs the machine its /dev/null.
std::string nullDevice(const TempDir& dir) {
  if (geteuid() != 0) return "/dev/null";
  const std::string path = dir / "null";
  EXPECT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  return path;
}

TEST(UserFile, ADeviceIsWrittenInPlace) {
  TempDir dir;
  const std::string device = nullDevice(dir);
  dos::writeUserFile(device, "installed A.RLE\n");
  EXPECT_EQ(typeOf(device), S_IFCHR);
  EXPECT_EQ(readFile(device), "");
}

TEST(UserFile, AFifoWithAReaderGetsTheBytes) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::optional<std::string> got;
  std::thread reader([&] { got = readFile(fifo); });  // opens, then reads to the end
  // The reader may not have opened it yet: until it has, writing is refused.
  for (int tries = 0;; ++tries) {
    try {
      dos::writeUserFile(fifo, "no-rles\n");
      break;
    } catch (const dos::Failure&) {
      ASSERT_LT(tries, 20000) << "the reader never opened the FIFO";
      usleep(1000);
    }
  }
  reader.join();
  EXPECT_EQ(got, "no-rles\n");
  EXPECT_EQ(typeOf(fifo), S_IFIFO);
}

TEST(UserFile, AFifoWithoutAReaderIsAFaultNotAWait) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(dos::writeUserFile(fifo, "no-rles\n"), dos::Failure);
  EXPECT_EQ(typeOf(fifo), S_IFIFO);
}

TEST(UserFile, ALinksTargetIsReplacedKeepingItsModeAndTheLinkStays) {
  TempDir dir;
  std::filesystem::create_directories(dir / "elsewhere");
  writeFile(dir / "elsewhere/status", "old\n");
  ASSERT_EQ(chmod((dir / "elsewhere/status").c_str(), 0640), 0);
  ASSERT_EQ(symlink("elsewhere/status", (dir / "first").c_str()), 0);
  ASSERT_EQ(symlink((dir / "first").c_str(), (dir / "link").c_str()), 0);  // a link to a link
  dos::writeUserFile(dir / "link", "installed B.RLE\n");
  EXPECT_EQ(typeOf(dir / "link"), S_IFLNK);
  EXPECT_EQ(typeOf(dir / "first"), S_IFLNK);
  EXPECT_EQ(readFile(dir / "elsewhere/status"), "installed B.RLE\n");
  struct stat st {};
  ASSERT_EQ(stat((dir / "elsewhere/status").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A link to nowhere yet makes its target.
  ASSERT_EQ(symlink("new", (dir / "dangling").c_str()), 0);
  dos::writeUserFile(dir / "dangling", "no-rles\n");
  EXPECT_EQ(typeOf(dir / "dangling"), S_IFLNK);
  EXPECT_EQ(readFile(dir / "new"), "no-rles\n");
}

// /dev/stdout, through a link of the user's, is this program's standard
// output wherever that goes: here a file, which is written, not replaced.
TEST(UserFile, ALinkToStandardOutputWritesTheOutput) {
  TempDir dir;
  const std::string out = dir / "out";
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(symlink("/dev/stdout", (dir / "link").c_str()), 0);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(file, STDOUT_FILENO), STDOUT_FILENO);
  ASSERT_EQ(write(STDOUT_FILENO, "before\n", 7), 7);
  struct stat before {};
  fstat(file, &before);
  dos::writeUserFile(dir / "link", "drive-in-use\n");
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(file);
  EXPECT_EQ(readFile(out), "before\ndrive-in-use\n");
  struct stat after {};
  ASSERT_EQ(stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "standard output's file was replaced";
  EXPECT_EQ(typeOf(dir / "link"), S_IFLNK);
}

TEST(UserFile, ARegularFileIsReplacedKeepingItsMode) {
  TempDir dir;
  writeFile(dir / "status", "a much longer line than the new one\n");
  ASSERT_EQ(chmod((dir / "status").c_str(), 0604), 0);
  dos::writeUserFile(dir / "status", "no-rles\n");
  EXPECT_EQ(readFile(dir / "status"), "no-rles\n");
  struct stat st {};
  ASSERT_EQ(stat((dir / "status").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

}  // namespace
}  // namespace rotela::test
