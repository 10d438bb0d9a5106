// The host layer: descriptors closed once, interrupted calls retried, and
// every failed call raised with its name and errno.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "posix/background_child.h"
#include "posix/ending_signals.h"
#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/folders.h"
#include "posix/io.h"
#include "posix/local_time.h"
#include "posix/open_files.h"
#include "posix/pipes.h"
#include "posix/spawn.h"
#include "posix/system_error.h"
#include "posix/temporary_file.h"
#include "support/replaced_calls.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The call and errno that `work` raised; empty when it raised nothing.
template <typename Work>
std::pair<std::string, int> raisedBy(Work work) {
  try {
    work();
  } catch (const posix::SystemError& error) {
    return {error.call(), error.errorNumber()};
  }
  return {"", 0};
}

TEST(PosixFileDescriptor, ClosesOnceWhateverItIsMovedTo) {
  const int first = ::open("/dev/null", O_RDONLY);
  const int second = ::open("/dev/null", O_RDONLY);
  {
    posix::FileDescriptor a(first);
    posix::FileDescriptor b(second);
    posix::FileDescriptor c(std::move(a));
    EXPECT_FALSE(a.valid());
    b = std::move(c);  // the descriptor b held is closed here
    EXPECT_FALSE(isOpen(second));
    EXPECT_TRUE(isOpen(first));
    b = std::move(b);
    EXPECT_TRUE(isOpen(first));
  }
  EXPECT_FALSE(isOpen(first));
}

TEST(PosixIo, InterruptedAndShortWritesStillWriteEverything) {
  static int calls = 0;
  calls = 0;
  ReplacedCalls replaced;
  // Every other call is interrupted, and each write takes at most two bytes.
  replaced->write = [](int fd, const void* bytes, size_t size) -> ssize_t {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ReplacedCalls::host().write(fd, bytes, std::min<size_t>(size, 2));
  };
  replaced->read = [](int fd, void* buffer, size_t size) -> ssize_t {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return ReplacedCalls::host().read(fd, buffer, size);
  };
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  posix::FileDescriptor in(ends[0]);
  posix::FileDescriptor out(ends[1]);
  posix::writeAll(out.get(), "seven b");
  char got[16] = {};
  EXPECT_EQ(posix::readSome(in.get(), got, sizeof got), 7u);
  EXPECT_STREQ(got, "seven b");
}

TEST(PosixIo, FailedWritesNameTheCall) {
  ReplacedCalls replaced;
  replaced->write = [](int, const void*, size_t) -> ssize_t { return 0; };
  EXPECT_EQ(raisedBy([] { posix::writeAll(1, "x"); }),
            std::make_pair(std::string("write"), ENOSPC));
  EXPECT_FALSE(posix::writeQuietly(1, "x"));
  replaced->write = [](int, const void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(raisedBy([] { posix::writeAll(1, "x"); }), std::make_pair(std::string("write"), EIO));
}

TEST(PosixTemporaryFile, WithoutUnnamedFilesTheNamedOneIsGoneAtOnce) {
  ReplacedCalls replaced;
  replaced.refuseUnnamedFiles();
  const TempDir folder;
  posix::FileDescriptor file = posix::unnamedTemporaryFile(folder.path(), "pipe-");
  posix::writeAll(file.get(), "carried");
  ASSERT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
  char got[8] = {};
  EXPECT_EQ(posix::readSome(file.get(), got, sizeof got), 7u);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  EXPECT_NE(fcntl(file.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(PosixFolders, ARenameNeverReplacesWhatIsThere) {
  const TempDir folder;
  const std::string from = folder.path() + "/new", to = folder.path() + "/taken";
  std::filesystem::create_directory(from);
  std::filesystem::create_directory(to);
  std::filesystem::create_directory(to + "/kept");
  EXPECT_FALSE(posix::renameNoReplace(from, to));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(std::filesystem::exists(from));
  EXPECT_TRUE(std::filesystem::exists(to + "/kept"));
  EXPECT_TRUE(posix::renameNoReplace(from, folder.path() + "/free"));
  EXPECT_FALSE(std::filesystem::exists(from));
}

// A folder whose reading fails half-way is no listing, never the names read
// before the failure: a case-blind match would miss the rest.
TEST(PosixFolders, AListingCutShortIsAFailureThatNamesTheFolder) {
  const TempDir folder;
  for (const char* name : {"a", "b", "c"}) writeFile(folder / name, "");
  EXPECT_EQ(posix::listFolder(AT_FDCWD, folder.path().c_str()).size(), 3u);
  static int entries = 0;
  entries = 0;
  ReplacedCalls replaced;
  replaced->readdir = [](DIR* listing) -> dirent* {
    if (++entries == 3) {
      errno = EIO;
      return nullptr;
    }
    return ReplacedCalls::host().readdir(listing);
  };
  try {
    (void)posix::listFolder(AT_FDCWD, folder.path().c_str());
    ADD_FAILURE() << "a listing cut short was taken";
  } catch (const posix::SystemError& error) {
    EXPECT_STREQ(error.call(), "readdir");
    EXPECT_EQ(error.errorNumber(), EIO);
    EXPECT_EQ(error.path(), folder.path());
  }
  entries = 0;
  EXPECT_FALSE(posix::folderEntries(AT_FDCWD, folder.path().c_str()));
  EXPECT_EQ(errno, EIO);
}

// A tool that this program runs on a file (fsck.fat reading an image) is no
// other program holding it; a process further off is, though its parent is a child.
TEST(PosixOpenFiles, AChildIsNoOtherHolderButAGrandchildIs) {
  const TempDir folder;
  const posix::FileDescriptor file =
      posix::openFile(AT_FDCWD, (folder / "disk.img").c_str(), O_RDWR | O_CREAT, 0600);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // both hold the file, as forked, until they are killed
    const pid_t grandchild = fork();
    if (grandchild == 0) pause();
    if (write(ends[1], &grandchild, sizeof grandchild) != sizeof grandchild) _exit(1);
    pause();
  }
  pid_t grandchild = 0;
  ASSERT_EQ(read(ends[0], &grandchild, sizeof grandchild), ssize_t{sizeof grandchild});
  EXPECT_EQ(posix::firstOtherHolder(file.get(), nullptr).pid, grandchild);
  kill(grandchild, SIGKILL);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ends[0]);
  close(ends[1]);
}

// As socket activation hands a server its socket: the descriptor as 3, its own
// process id in an entry, and none of the settings of that name that we had.
TEST(PosixBackgroundChild, GetsItsDescriptorItsOwnIdAndNoneOfTheDroppedEntries) {
  ASSERT_EQ(setenv("LISTEN_OLD", "ours", 1), 0);
  posix::PipeEnds pipe = posix::makePipe();
  posix::BackgroundProgram program;
  program.path = "/bin/sh";
  program.arguments = {"sh", "-c", "echo \"$LISTEN_PID $$ $LISTEN_FDS ${LISTEN_OLD-none}\" >&3"};
  program.environment = {"LISTEN_FDS=1"};
  program.dropped_prefix = "LISTEN_";
  program.own_pid_key = "LISTEN_PID";
  program.passed_fd = pipe.write.get();
  program.passed_as = 3;
  {
    posix::BackgroundChild child(program);
    EXPECT_TRUE(child.waitFor(std::chrono::seconds(30)));
  }
  unsetenv("LISTEN_OLD");
  pipe.write.reset();
  char said[128] = {};
  const std::size_t got = posix::readSome(pipe.read.get(), said, sizeof said - 1);
  std::istringstream words(std::string(said, got));
  std::string own_pid, shell_pid, fds, old;
  words >> own_pid >> shell_pid >> fds >> old;
  EXPECT_EQ(own_pid, shell_pid);
  EXPECT_EQ(fds, "1");
  EXPECT_EQ(old, "none");
}

posix::ChildEnd shell(const std::string& script, posix::ChildIo io = {},
                      std::vector<std::string> environment = {}, bool own_group = false) {
  posix::ChildProgram child;
  child.path = "/bin/sh";
  child.arguments = {"sh", "-c", script};
  child.environment = std::move(environment);
  child.io = io;
  child.own_process_group = own_group;
  return posix::runChild(child);
}

TEST(PosixSpawn, TellsHowTheChildEnded) {
  EXPECT_TRUE(shell("exit 0").exited);
  EXPECT_EQ(shell("exit 3").exit_status, 3);
  const posix::ChildEnd killed = shell("kill -TERM $$");
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signal, SIGTERM);

  const TempDir folder;
  posix::FileDescriptor out =
      posix::openFile(AT_FDCWD, (folder / "out").c_str(), O_WRONLY | O_CREAT, 0600);
  EXPECT_EQ(shell("echo to the file", {STDIN_FILENO, out.get()}).exit_status, 0);
  EXPECT_EQ(readFile(folder / "out"), "to the file\n");
}

// The child gets this program's environment with its own entries set over it,
// and this program's own environment stays as it was.
TEST(PosixSpawn, GivesTheChildItsOwnEntriesAndItsOwnGroupWhenAsked) {
  ASSERT_EQ(setenv("ROTELA_SPAWN_KEPT", "kept", 1), 0);
  ASSERT_EQ(setenv("ROTELA_SPAWN_SET", "mine", 1), 0);
  const TempDir folder;
  posix::FileDescriptor out =
      posix::openFile(AT_FDCWD, (folder / "out").c_str(), O_WRONLY | O_CREAT, 0600);
  const std::string script =
      "echo $ROTELA_SPAWN_KEPT $ROTELA_SPAWN_SET $ROTELA_SPAWN_NEW; "
      "[ \"$(ps -o pgid= -p $$ | tr -d ' ')\" = $$ ] && echo own || echo shared";
  EXPECT_EQ(shell(script, {STDIN_FILENO, out.get()},
                  {"ROTELA_SPAWN_SET=child", "ROTELA_SPAWN_NEW=new"}, true)
                .exit_status,
            0);
  EXPECT_EQ(shell(script, {STDIN_FILENO, out.get()}).exit_status, 0);
  EXPECT_EQ(readFile(folder / "out"), "kept child new\nown\nkept mine\nshared\n");
  EXPECT_STREQ(getenv("ROTELA_SPAWN_SET"), "mine");
  EXPECT_EQ(getenv("ROTELA_SPAWN_NEW"), nullptr);
}

// TZ as given (nullptr: unset, the host's /etc/localtime) for one scope.
class ZoneSetting {
 public:
  explicit ZoneSetting(const char* zone) {
    if (const char* was = std::getenv("TZ")) saved_ = was;
    zone ? setenv("TZ", zone, 1) : unsetenv("TZ");
    tzset();
  }
  ~ZoneSetting() {
    saved_ ? setenv("TZ", saved_->c_str(), 1) : unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

std::string wallTime(const std::tm& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// The time that a member's DOS fields name is the one mktime gives, in every
// zone, without TZ as with it: fields out of range carry over, a skipped hour
// moves, and the local time of any instant comes back as itself.
TEST(PosixLocalTime, FieldsNameTheTimeThatMktimeGives) {
  struct Fields {
    int year, month, day, hour, minute, second;
  };
  const Fields cases[] = {
      {1993, 3, 5, 9, 7, 0},       // an ordinary day
      {1993, 2, 31, 12, 0, 0},     // 31 February
      {2107, 12, 31, 31, 63, 62},  // DOS's largest fields
      {1980, 0, 0, 0, 0, 0},       // month and day 0
      {2024, 3, 31, 2, 30, 0},     // skipped in CET
      {2024, 10, 27, 2, 30, 0},    // twice in CET
      {2024, 3, 10, 2, 30, 0},     // skipped in New York
      {2024, 10, 6, 2, 15, 0},     // in Lord Howe's skipped half hour
  };
  // Around the changes of CET's and Lord Howe's clocks, and the last second DOS names.
  const std::time_t instants[] = {728000000,  1711846800 - 1, 1711846800, 1729990800 - 1,
                                  1729990800, 1728142200,     4354819198};
  for (const char* zone : {static_cast<const char*>(nullptr), "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3",
                           "EST5EDT,M3.2.0,M11.1.0", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
    SCOPED_TRACE(zone ? zone : "TZ unset");
    const ZoneSetting setting(zone);
    for (const Fields& f : cases) {
      std::tm fields{};
      fields.tm_year = f.year - 1900;
      fields.tm_mon = f.month - 1;
      fields.tm_mday = f.day;
      fields.tm_hour = f.hour;
      fields.tm_min = f.minute;
      fields.tm_sec = f.second;
      std::tm asked = fields;
      asked.tm_isdst = -1;
      const std::time_t when = std::mktime(&asked);
      std::tm expected{};
      ASSERT_TRUE(localtime_r(&when, &expected));
      EXPECT_EQ(wallTime(posix::localTimeOf(fields)), wallTime(expected)) << wallTime(fields);
    }
    for (const std::time_t when : instants) {
      std::tm local{};
      ASSERT_TRUE(localtime_r(&when, &local));
      EXPECT_EQ(wallTime(posix::localTimeOf(local)), wallTime(local)) << when;
    }
  }
}

TEST(PosixPath, EmptyEntriesFollowTheShellOrAreSkipped) {
  using posix::EmptyPathEntry;
  const struct {
    const char* path;
    EmptyPathEntry empty;
    std::vector<std::string> folders;
  } cases[] = {
      {nullptr, EmptyPathEntry::working_directory, {"/usr/bin", "/bin"}},
      {"", EmptyPathEntry::working_directory, {"."}},
      {"", EmptyPathEntry::skipped, {}},
      {"/a::/b:", EmptyPathEntry::working_directory, {"/a", ".", "/b", "."}},
      {"/a::/b:", EmptyPathEntry::skipped, {"/a", "/b"}},
      {":/a", EmptyPathEntry::working_directory, {".", "/a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::pathFolders(c.path, c.empty), c.folders) << (c.path ? c.path : "(unset)");
  }
  const TempDir folder;
  writeFile(folder / "tool", "#!/bin/sh\n");
  writeFile(folder / "plain", "");
  ASSERT_EQ(chmod((folder / "tool").c_str(), 0755), 0);
  EXPECT_EQ(posix::findOnPath("tool", {"/no/such", folder.path()}), folder / "tool");
  EXPECT_EQ(posix::findOnPath("plain", {folder.path()}), "");
  EXPECT_EQ(posix::findOnPath("missing", {folder.path()}), "");
}

// A thread started while every signal is blocked handles none, and the
// starter gets its own mask back: a SIGINT it held would be lost on Ctrl-C.
TEST(PosixSignals, AThreadStartedWhileAllAreBlockedTakesNone) {
  sigset_t before, inside, after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  ASSERT_EQ(sigismember(&before, SIGINT), 0);
  std::thread thread;
  {
    const posix::AllSignalsBlocked blocked;
    thread = std::thread([&] { pthread_sigmask(SIG_SETMASK, nullptr, &inside); });
  }
  thread.join();
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP}) {
    EXPECT_EQ(sigismember(&inside, signal_number), 1) << signal_number;
    EXPECT_EQ(sigismember(&after, signal_number), sigismember(&before, signal_number))
        << signal_number;
  }
}

TEST(PosixSpawn, AnIgnoredSigchldDoesNotHideTheStatus) {
  ASSERT_NE(signal(SIGCHLD, SIG_IGN), SIG_ERR);
  EXPECT_EQ(shell("exit 1").exit_status, 1);
  EXPECT_EQ(shell("exit 0").exit_status, 0);
  signal(SIGCHLD, SIG_DFL);
}

TEST(PosixSpawn, EveryFailedCallIsRaisedNotSuccess) {
  posix::ChildProgram missing;
  missing.path = "/no/such/program";
  missing.arguments = {"x"};
  EXPECT_EQ(raisedBy([&] { (void)posix::runChild(missing); }),
            std::make_pair(std::string("posix_spawn"), ENOENT));
  EXPECT_THROW((void)posix::runChild(missing), posix::StartError);
  ReplacedCalls replaced;
  // A host that reaps the child itself, as with SIGCHLD ignored.
  replaced->waitpid = [](pid_t child, int* status, int options) {
    ReplacedCalls::host().waitpid(child, status, options);
    errno = ECHILD;
    return pid_t{-1};
  };
  EXPECT_EQ(raisedBy([] { (void)shell("exit 1"); }),
            std::make_pair(std::string("waitpid"), ECHILD));
  EXPECT_THROW((void)shell("exit 1"), posix::WaitError);
  replaced->adddup2 = [](posix_spawn_file_actions_t*, int, int) { return EBADF; };
  EXPECT_EQ(raisedBy([] {
              (void)shell("exit 0", {STDIN_FILENO, 99});
            }),
            std::make_pair(std::string("posix_spawn_file_actions_adddup2"), EBADF));
}

}  // namespace
}  // namespace rotela::test
