/*
 * Tests how DOS names become host paths, and what is raised when they cannot. The fixture builds
 * two small drive folders, and each of its tests makes a DosDrives over them with a working
 * directory of its choice, asking it directly or through a FileSystem that opens and removes
 * files. The later tests leave the drives aside and look at symbolic links: a plain host name
 * follows them anywhere, while opening beneath a folder refuses those that lead out of it.
 */
#include "dos/dos_drives.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_error.h"
#include "dos/file_system.h"
#include "dos/host_file.h"
#include "posix/beneath.h"
#include "support/raised_code.h"
#include "support/replaced_calls.h"
#include "support/test_support.h"

namespace rotela {
namespace {

using test::TempDir;

using test::raisedCode;

class DosDrivesTest : public testing::Test {
 protected:
  // The mixed case is deliberate: System and win.cnf can only be found by the upper or lower case
  // names of the tests if the lookup ignores case, and the expected paths show that the host's
  // spelling is kept.
  DosDrivesTest() {
    test::writeFile(c_ / "WINDOWS/System/win.cnf", "cnf");
    test::writeFile(c_ / "WINDOWS/WIN.COM", "com");
    test::writeFile(d_ / "LOGOS/rle.zip", "zip");
    mkdir((c_ / "work").c_str(), 0755);
  }
  // `working` is a host path and need not lie inside a drive folder.
  dos::DosDrives drives(const std::string& working) const {
    // Indexed by drive letter from A, so C: is entry 2 and D: entry 3. The others stay empty,
    // which is why e: is unavailable in the tests below.
    std::array<std::optional<std::string>, 26> folders;
    folders['C' - 'A'] = c_.path();
    folders['D' - 'A'] = d_.path();
    return dos::DosDrives('C', folders, working);
  }
  TempDir c_, d_, elsewhere_;
};

// Parts that exist come back in the host's spelling; a last part that does not exist is put in
// upper case, so wincom.sav becomes WINCOM.SAV under the existing WINDOWS. The last case also
// turns code page 437 bytes into UTF-8: \x84 and \x82 become two bytes each and stay lower case,
// while the ASCII t between them becomes T.
TEST_F(DosDrivesTest, ResolvesNamesWithoutRegardToCase) {
  const dos::DosDrives c = drives(c_.path());
  struct Case {
    const char* dos;
    std::string host;
    bool exists;
  };
  for (const Case& k : {
           Case{"\\windows\\system\\win.cnf", c_ / "WINDOWS/System/win.cnf", true},
           Case{"\\WINDOWS\\win.com", c_ / "WINDOWS/WIN.COM", true},
           Case{"/windows/./system/../WIN.COM", c_ / "WINDOWS/WIN.COM", true},
           Case{"C:\\windows\\wincom.sav", c_ / "WINDOWS/WINCOM.SAV", false},
           Case{"temp.$$$", c_ / "TEMP.$$$", false},
           Case{"d:logos\\RLE.ZIP", d_ / "LOGOS/rle.zip", true},
           Case{"D:\\LOGOS\\new.rle", d_ / "LOGOS/NEW.RLE", false},
           Case{"\\windows\\\x84t\x82.txt", c_ / "WINDOWS/\xC3\xA4T\xC3\xA9.TXT", false},
       }) {
    SCOPED_TRACE(k.dos);
    const dos::HostName name = c.resolve(k.dos);
    EXPECT_EQ(name.kind, dos::HostName::Kind::file);
    EXPECT_EQ(name.path, k.host);
    EXPECT_EQ(name.exists, k.exists);
  }
}

TEST_F(DosDrivesTest, ExactNameWinsThenFirstInByteOrder) {
  test::writeFile(c_ / "ab", "1");
  test::writeFile(c_ / "aB", "2");
  test::writeFile(c_ / "Ab", "3");
  const dos::DosDrives c = drives(c_.path());
  EXPECT_EQ(c.resolve("aB").path, c_ / "aB");
  // No file is named exactly AB, so byte order decides: A (0x41) sorts before a (0x61), which puts
  // Ab ahead of aB and ab.
  EXPECT_EQ(c.resolve("AB").path, c_ / "Ab");
}

TEST_F(DosDrivesTest, RelativeNamesStartAtTheWorkingDirectoryInsideTheDrive) {
  EXPECT_EQ(drives(c_ / "work").resolve("temp.$$$").path, c_ / "work/TEMP.$$$");
  EXPECT_EQ(drives(c_ / "work").resolve("..\\windows\\win.com").path, c_ / "WINDOWS/WIN.COM");
  // Outside the drive folder the current directory is the root.
  EXPECT_EQ(drives(elsewhere_.path()).resolve("temp.$$$").path, c_ / "TEMP.$$$");
}

// The device is recognised from the last part alone: an extension or a closing colon does not
// matter, and neither does a folder that does not exist. One letter more, as in nulx, makes it a
// file again.
TEST_F(DosDrivesTest, NulAndConAreDevicesInAnyFolder) {
  const dos::DosDrives c = drives(c_.path());
  for (const char* name : {"nul", "NUL.TXT", "\\missing\\nul", "d:\\logos\\Nul.$$$", "NUL:"}) {
    EXPECT_EQ(c.resolve(name).kind, dos::HostName::Kind::null_device) << name;
  }
  EXPECT_EQ(c.resolve("con").kind, dos::HostName::Kind::console);
  EXPECT_EQ(c.resolve("nulx").kind, dos::HostName::Kind::file);
}

TEST_F(DosDrivesTest, RefusesWhatCannotBeReached) {
  // Starting in work, one level below the root, the first .. of ..\..\x is allowed and the second
  // is refused.
  const dos::DosDrives c = drives(c_ / "work");
  struct Case {
    const char* dos;
    dos::ErrorCode code;
  };
  // Leaving the drive, a missing folder and a file used as a folder all raise the same code;
  // leavesDrive is what tells the first from the others.
  for (const Case& k : {Case{"\\..\\etc\\passwd", dos::ErrorCode::path_not_found},
                        Case{"..\\..\\x", dos::ErrorCode::path_not_found},
                        Case{"\\nofolder\\x", dos::ErrorCode::path_not_found},
                        Case{"\\windows\\win.com\\x", dos::ErrorCode::path_not_found},
                        Case{"e:\\x", dos::ErrorCode::device_unavailable},
                        Case{"a*.txt", dos::ErrorCode::bad_file_name}}) {
    EXPECT_EQ(raisedCode([&] { (void)c.resolve(k.dos); }), k.code) << k.dos;
  }
}

TEST_F(DosDrivesTest, TellsAPathThatLeavesTheDriveFromAMissingFolder) {
  const dos::DosDrives c = drives(c_ / "work");
  for (const char* leaves : {"\\..\\x", "..\\..\\x", "c:..\\..", "\\windows\\..\\..\\x",
                             "d:..\\x"}) {  // D:'s current directory is its root
    EXPECT_TRUE(c.leavesDrive(leaves)) << leaves;
  }
  // Levels are counted from the name without needing the folders to exist: from work, nofolder
  // goes one down and the two .. come back up to the root, so the last name stays inside.
  for (const char* stays : {"..\\x", "\\nofolder\\x", "d:x\\..\\y", "nofolder\\..\\..\\x"}) {
    EXPECT_FALSE(c.leavesDrive(stays)) << stays;
  }
}

TEST_F(DosDrivesTest, WithoutFolderTheCurrentDriveIsTheWorkingDirectory) {
  // With no folder given for C:, the working directory itself serves as its root, so a name with a
  // leading backslash starts there. D: gets no such substitute.
  const dos::DosDrives only_working('C', {}, c_.path());
  EXPECT_EQ(only_working.resolve("\\windows\\win.com").path, c_ / "WINDOWS/WIN.COM");
  EXPECT_EQ(raisedCode([&] { (void)only_working.resolve("d:x"); }),
            dos::ErrorCode::device_unavailable);
}

TEST_F(DosDrivesTest, FileSystemMapsRefusalsOntoTheErrorTable) {
  dos::FileSystem files(drives(c_.path()));
  test::writeFile(c_ / "LOCKED.TXT", "x");
  chmod((c_ / "LOCKED.TXT").c_str(), 0444);
  struct Case {
    const char* what;
    std::function<void()> action;
    dos::ErrorCode code;
  };
  // ErrorCode{} marks the actions that must succeed. A missing folder is path_not_found when
  // reading but file_not_found when deleting, and writing to nul works even in a folder that does
  // not exist.
  const Case cases[] = {
      {"read missing", [&] { (void)files.openForReading("missing"); },
       dos::ErrorCode::file_not_found},
      {"read in missing folder", [&] { (void)files.openForReading("\\no\\x"); },
       dos::ErrorCode::path_not_found},
      {"read folder", [&] { (void)files.openForReading("\\windows"); },
       dos::ErrorCode::path_file_access_error},
      {"write read-only", [&] { (void)files.openForWriting("locked.txt"); },
       dos::ErrorCode::path_file_access_error},
      {"write folder", [&] { (void)files.openForWriting("windows"); },
       dos::ErrorCode::path_file_access_error},
      {"delete read-only", [&] { files.remove("LOCKED.TXT"); },
       dos::ErrorCode::path_file_access_error},
      {"delete missing", [&] { files.remove("missing"); }, dos::ErrorCode::file_not_found},
      {"delete in missing folder", [&] { files.remove("\\no\\x"); },
       dos::ErrorCode::file_not_found},
      {"read read-only", [&] { (void)files.openForReading("locked.txt"); }, dos::ErrorCode{}},
      {"write nul", [&] { files.openForWriting("\\no\\nul")->write("gone"); }, dos::ErrorCode{}},
  };
  for (const Case& k : cases) EXPECT_EQ(raisedCode(k.action), k.code) << k.what;
  // The refused write and delete must not have touched the file.
  EXPECT_EQ(test::readFile(c_ / "LOCKED.TXT"), "x");
}

// What the host says when it refuses to remove a file decides the code: only
// a file that is gone is not found.
TEST_F(DosDrivesTest, AFailedDeleteKeepsTheHostsReason) {
  dos::FileSystem files(drives(c_.path()));
  test::writeFile(c_ / "TEMP.$$$", "x");
  // Static, so that the replacement below can read it without a capture.
  static int refusal = 0;
  test::ReplacedCalls replaced;
  // Fails without removing anything, so the same file serves every round and must still be there
  // at the end.
  replaced->unlinkat = [](int, const char*, int) {
    errno = refusal;
    return -1;
  };
  const std::pair<int, dos::ErrorCode> cases[] = {
      {EIO, dos::ErrorCode::device_io_error},     {EROFS, dos::ErrorCode::permission_denied},
      {EBUSY, dos::ErrorCode::permission_denied}, {EACCES, dos::ErrorCode::path_file_access_error},
      {ENOENT, dos::ErrorCode::file_not_found},   {ENOTDIR, dos::ErrorCode::file_not_found},
  };
  for (const auto& [error, code] : cases) {
    refusal = error;
    try {
      files.remove("temp.$$$");
      // Without this a remove that raised nothing would pass unnoticed.
      ADD_FAILURE() << "nothing raised for errno " << error;
    } catch (const dos::Failure& failure) {
      EXPECT_EQ(failure.code(), code) << "errno " << error;
      // ASSERT rather than EXPECT, because the next lines dereference the cause.
      ASSERT_TRUE(failure.cause());
      EXPECT_STREQ(failure.cause()->call(), "unlinkat");
      EXPECT_EQ(failure.cause()->errorNumber(), error);
    }
  }
  EXPECT_TRUE(test::exists(c_ / "TEMP.$$$"));
}

TEST_F(DosDrivesTest, NewFilesGetUpperCaseNamesAndOldOnesKeepTheirs) {
  dos::FileSystem files(drives(c_.path()));
  files.openForWriting("temp.$$$")->write("new");
  // The name differs from win.cnf only in case, so the bytes must land in the existing file; had a
  // second file been made, win.cnf would still read "cnf".
  files.openForWriting("\\windows\\system\\WIN.CNF")->write("changed");
  EXPECT_EQ(test::readFile(c_ / "TEMP.$$$"), "new");
  EXPECT_EQ(test::readFile(c_ / "WINDOWS/System/win.cnf"), "changed");
  files.remove("Temp.$$$");
  EXPECT_FALSE(test::exists(c_ / "TEMP.$$$"));
}

}  // namespace
}  // namespace rotela

namespace rotela {
namespace {

// A host path is the user's own: a link in it leads wherever it points, to a
// sibling folder or by an absolute path, as any host tool would follow it.
TEST(HostFileName, OpensThroughLinksToAnywhere) {
  TempDir dir;
  test::writeFile(dir / "b/RLE.ZIP", "target");
  mkdir((dir / "a").c_str(), 0755);
  // A relative target counts from the folder that holds the link, here a, not from the process's
  // current directory.
  ASSERT_EQ(symlink("../b/RLE.ZIP", (dir / "a/SIBLING.ZIP").c_str()), 0);
  ASSERT_EQ(symlink((dir / "b/RLE.ZIP").c_str(), (dir / "a/ABSOLUTE.ZIP").c_str()), 0);
  for (const char* link : {"a/SIBLING.ZIP", "a/ABSOLUTE.ZIP"}) {
    SCOPED_TRACE(link);
    const posix::FileDescriptor file = dos::openExisting(dos::hostFileName(dir / link), O_RDONLY);
    // Zeroed, so the six bytes read end in a null and can be compared as a string.
    char bytes[16] = {};
    EXPECT_EQ(read(file.get(), bytes, sizeof bytes), 6);
    EXPECT_STREQ(bytes, "target");
  }
  EXPECT_EQ(
      raisedCode([&] { (void)dos::openExisting(dos::hostFileName(dir / "a/NONE"), O_RDONLY); }),
      dos::ErrorCode::file_not_found);
}

// openat2 and the walk without it must agree on every link: followed while it
// stays beneath the folder, refused (EXDEV) once it would lead out.
TEST(OpenBeneath, BothWaysFollowLinksOnlyInside) {
  TempDir dir;
  test::writeFile(dir / "drive/sub/FILE", "inside");
  test::writeFile(dir / "OUTSIDE", "outside");
  const auto link = [&](const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), (dir / ("drive/" + name)).c_str()), 0);
  };
  link("sub/FILE", "IN");
  link("../sub/FILE", "sub/UP_AND_IN");
  link("../OUTSIDE", "OUT");
  link("sub", "SUBLINK");
  link(dir / "drive/sub/FILE", "ABSOLUTE");
  link("OUT", "CHAIN_OUT");
  link("NOWHERE", "DANGLING");
  link("LOOP", "LOOP");
  // O_PATH gives a descriptor that cannot be read but can serve as the starting folder for the
  // opens below.
  const int root = open((dir / "drive").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  struct Case {
    const char* path;
    int error;  // 0: opens
  };
  // ABSOLUTE is refused although its target lies inside, since an absolute path starts again from
  // the host's root. CHAIN_OUT only leads out at its second link, so each hop has to be checked.
  // The empty path opens the folder itself.
  const Case cases[] = {
      {"sub/FILE", 0},
      {"IN", 0},
      {"sub/UP_AND_IN", 0},
      {"SUBLINK/FILE", 0},
      {"sub/../sub/FILE", 0},
      {"", 0},
      {"OUT", EXDEV},
      {"../OUTSIDE", EXDEV},
      {"sub/../../OUTSIDE", EXDEV},
      {"ABSOLUTE", EXDEV},
      {"CHAIN_OUT", EXDEV},
      {"DANGLING", ENOENT},
      {"LOOP", ELOOP},
      {"MISSING", ENOENT},
      {"sub/FILE/x", ENOTDIR},
  };
  // Inside this loop `open` is the function under test and hides the host call of that name.
  for (const auto open : {posix::openBeneath, posix::openByWalk}) {
    for (const Case& c : cases) {
      // Keeps an error of the previous case from being taken for this one's.
      errno = 0;
      const int fd = open(root, c.path, O_RDONLY, 0);
      EXPECT_EQ(fd >= 0 ? 0 : errno, c.error)
          << c.path << (open == posix::openByWalk ? " (walk)" : "");
      if (fd >= 0) close(fd);
    }
    // A new file through a dangling link inside lands inside.
    const int made = open(root, "DANGLING", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(made, 0);
    if (made >= 0) close(made);
    EXPECT_TRUE(test::exists(dir / "drive/NOWHERE"));
    // Makes DANGLING dangle again: otherwise the second way would open it where the table expects
    // ENOENT.
    unlink((dir / "drive/NOWHERE").c_str());
  }
  close(root);
}

}  // namespace
}  // namespace rotela
