// The file that replaces its destination only when whole: on commit, when
// dropped, on a full disk, and when the process dies while writing.
#include "dos/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "dos/dos_error.h"
#include "support/raised_code.h"
#include "support/replaced_calls.h"
#include "support/test_support.h"

namespace rotela {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `work` in a child process; its exit status, or -1 when a signal ended it.
int inChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ReplacingFile, CommitPutsTheWholeFileInPlaceWithTheOldPermissions) {
  TempDir dir;
  test::writeFile(dir / "WIN.COM", "old");
  chmod((dir / "WIN.COM").c_str(), 0640);
  {
    dos::ReplacingFile file(dos::hostFileName(dir / "WIN.COM"));
    file.write("new ");
    file.write("bytes");
    EXPECT_EQ(test::readFile(dir / "WIN.COM"), "old");
    file.commit();
  }
  EXPECT_EQ(test::readFile(dir / "WIN.COM"), "new bytes");
  struct stat st {};
  ASSERT_EQ(stat((dir / "WIN.COM").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"WIN.COM"});
}

// A user who gave another user rights on the file (a POSIX ACL) or tagged it
// (an extended attribute) keeps both once it is replaced.
TEST(ReplacingFile, CommitKeepsTheAclAndExtendedAttributes) {
  TempDir dir;
  const std::string path = dir / "RLE.ZIP";
  test::writeFile(path, "old");
  chmod(path.c_str(), 0640);
  if (setxattr(path.c_str(), "user.origin", "emulator", 8, 0) != 0) {
    GTEST_SKIP() << "this file system takes no user attributes: " << std::strerror(errno);
  }
  const auto acl = [&] { return test::runProcess({"/usr/bin/getfacl", "-cp", path}, {}).output; };
  if (test::runProcess({"/usr/bin/setfacl", "-m", "u:nobody:rw-,g::r--", path}, {}).exit_status !=
      0) {
    GTEST_SKIP() << "setfacl (package acl) cannot set an ACL here";
  }
  const std::string before = acl();
  ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;
  {
    dos::ReplacingFile file(dos::hostFileName(path));
    file.write("new");
    file.commit();
  }
  EXPECT_EQ(test::readFile(path), "new");
  EXPECT_EQ(acl(), before);
  char value[16] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.origin", value, sizeof value), 8);
  EXPECT_STREQ(value, "emulator");
}

TEST(ReplacingFile, DroppedOrRefusedItLeavesTheFolderAsItWas) {
  TempDir dir;
  test::writeFile(dir / "WIN.COM", "old");
  test::writeFile(dir / "LOCKED", "locked");
  chmod((dir / "LOCKED").c_str(), 0444);
  {
    dos::ReplacingFile file(dos::hostFileName(dir / "WIN.COM"));
    file.write("half");
  }
  const auto codeOf = [](const std::string& path) {
    try {
      dos::ReplacingFile file(dos::hostFileName(path));
    } catch (const dos::Failure& failure) {
      return failure.code();
    }
    return dos::ErrorCode{};
  };
  EXPECT_EQ(codeOf(dir / "LOCKED"), dos::ErrorCode::path_file_access_error);
  EXPECT_EQ(codeOf(dir.path()), dos::ErrorCode::path_file_access_error);
  EXPECT_EQ(codeOf(dir / "no/such/folder/FILE"), dos::ErrorCode::path_not_found);
  EXPECT_EQ(test::readFile(dir / "WIN.COM"), "old");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"LOCKED", "WIN.COM"}));
}

// A host that will not set the permissions stops the file before it is
// written, for an unnamed file and a named one alike: a WIN.COM that lost its
// mode could no longer be run.
TEST(ReplacingFile, ModeThatCannotBeSetRaisesAndLeavesTheFolder) {
  for (const bool unnamed : {true, false}) {
    TempDir dir;
    test::writeFile(dir / "WIN.COM", "old");
    chmod((dir / "WIN.COM").c_str(), 0750);
    test::ReplacedCalls replaced;
    replaced->fchmod = [](int, mode_t) {
      errno = EPERM;
      return -1;
    };
    if (!unnamed) replaced.refuseUnnamedFiles();
    EXPECT_EQ(
        test::raisedCode([&] { dos::ReplacingFile file(dos::hostFileName(dir / "WIN.COM")); }),
        dos::ErrorCode::path_file_access_error)
        << (unnamed ? "unnamed" : "named");
    EXPECT_EQ(test::readFile(dir / "WIN.COM"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"WIN.COM"});
  }
}

// A close that says the data may be lost stops the commit before the rename,
// for an unnamed file given a temporary name and a named one alike.
TEST(ReplacingFile, FailedCloseLeavesTheDestination) {
  for (const bool unnamed : {true, false}) {
    TempDir dir;
    test::writeFile(dir / "WIN.COM", "old");
    test::ReplacedCalls replaced;
    replaced->close = [](int fd) {
      test::ReplacedCalls::host().close(fd);
      errno = EIO;
      return -1;
    };
    if (!unnamed) replaced.refuseUnnamedFiles();
    EXPECT_EQ(test::raisedCode([&] {
                dos::ReplacingFile file(dos::hostFileName(dir / "WIN.COM"));
                file.write("new");
                file.commit();
              }),
              dos::ErrorCode::device_io_error)
        << (unnamed ? "unnamed" : "named");
    EXPECT_EQ(test::readFile(dir / "WIN.COM"), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"WIN.COM"});
  }
}

TEST(ReplacingFile, FullDiskRaises61AndLeavesTheDestination) {
  TempDir dir;
  test::writeFile(dir / "RLE.ZIP", "old");
  const int status = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &cap);
    try {
      dos::ReplacingFile file(dos::hostFileName(dir / "RLE.ZIP"));
      file.write(std::string(4000, 'x'));
      file.commit();
    } catch (const dos::Failure& failure) {
      return static_cast<int>(failure.code());
    }
    return 0;
  });
  EXPECT_EQ(status, static_cast<int>(dos::ErrorCode::disk_full));
  EXPECT_EQ(test::readFile(dir / "RLE.ZIP"), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"RLE.ZIP"});
}

// Killed while writing, nothing is put in place; where the host has unnamed
// files, nothing at all is left behind, else a hidden ".rotela-" file that no
// DOS name can match.
TEST(ReplacingFile, KilledWhileWritingLeavesTheDestination) {
  TempDir dir;
  test::writeFile(dir / "WIN.COM", "old");
  EXPECT_EQ(inChild([&] {
              dos::ReplacingFile file(dos::hostFileName(dir / "WIN.COM"));
              file.write(std::string(100000, 'x'));
              raise(SIGKILL);
              return 0;
            }),
            -1);
  EXPECT_EQ(test::readFile(dir / "WIN.COM"), "old");
  bool unnamed_files = false;
#if defined(O_TMPFILE)
  const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  unnamed_files = probe >= 0;
  if (probe >= 0) ::close(probe);
#endif
  const std::vector<std::string> names = namesIn(dir.path());
  if (unnamed_files) {
    EXPECT_EQ(names, std::vector<std::string>{"WIN.COM"});
  } else {
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with(".rotela-"));
  }
}

}  // namespace
}  // namespace rotela
