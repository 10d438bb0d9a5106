/*
 * Wraps the host's file calls in two styles: some raise an error that names the call, the others
 * hand back false, -1 or an empty result for callers that decide by errno. Listing a folder exists
 * in both styles, the second built on the first. Opens here add close-on-exec and are retried when
 * a signal interrupts them.
 */
#include "posix/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "posix/io.h"
#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

void changeMode(int fd, mode_t mode) {
  if (systemCalls().fchmod(fd, mode) != 0) raiseSystemError("fchmod");
}

void removeName(int folder, const char* path) {
  if (systemCalls().unlinkat(folder, path, 0) != 0) raiseSystemErrorAt("unlinkat", folder, path);
}

void makeFolder(int folder, const char* path) {
  // The process's umask still takes bits away from 0777: with 022 the folder gets 0755.
  if (systemCalls().mkdirat(folder, path, 0777) != 0) raiseSystemErrorAt("mkdirat", folder, path);
}

int openAt(int folder, const char* path, int flags, mode_t mode) {
  return retryOnInterrupt(
      [&] { return systemCalls().openat(folder, path, flags | O_CLOEXEC, mode); });
}

bool statAt(int folder, const char* path, struct stat& st, bool follow_link) {
  return systemCalls().fstatat(folder, path, &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool statOf(int fd, struct stat& st) { return systemCalls().fstat(fd, &st) == 0; }

// With flags 0 the check goes by the real user and group ids, not the effective ones.
bool mayWriteAt(int folder, const char* path) {
  return systemCalls().faccessat(folder, path, W_OK, 0) == 0;
}

bool unlinkAt(int folder, const char* path) { return systemCalls().unlinkat(folder, path, 0) == 0; }

bool linkAt(int from_folder, const char* from, int to_folder, const char* to) {
  return systemCalls().linkat(from_folder, from, to_folder, to, AT_SYMLINK_FOLLOW) == 0;
}

bool renameAt(int from_folder, const char* from, int to_folder, const char* to) {
  return systemCalls().renameat(from_folder, from, to_folder, to) == 0;
}

bool changeOwner(int fd, uid_t owner, gid_t group) {
  return systemCalls().fchown(fd, owner, group) == 0;
}

bool syncFile(int fd) { return systemCalls().fsync(fd) == 0; }

bool truncateFile(int fd, off_t size) {
  return retryOnInterrupt([&] { return systemCalls().ftruncate(fd, size); }) == 0;
}

// The lock belongs to the open file description, so duplicates of `fd` share it.
bool tryLockExclusive(int fd) { return systemCalls().flock(fd, LOCK_EX | LOCK_NB) == 0; }

int openFolderHandle(int folder, const char* path) {
  return openAt(folder, path, kHandleFlags | O_DIRECTORY);
}

std::vector<std::string> listFolder(int folder, const char* path) {
  const int listing = openAt(folder, path, O_RDONLY | O_DIRECTORY);
  if (listing < 0) raiseSystemErrorAt("openat", folder, path);
  // On success the stream owns `listing`; on failure it is still ours to close.
  DIR* dir = systemCalls().fdopendir(listing);
  if (!dir) {
    // Kept aside because the close may change errno, which has to describe the fdopendir failure.
    const int error = errno;
    systemCalls().close(listing);
    errno = error;
    raiseSystemErrorAt("fdopendir", folder, path);
  }
  // Closes the stream, and `listing` with it, on the normal return and on a raised read error
  // alike.
  const std::unique_ptr<DIR, int (*)(DIR*)> closed(dir, ::closedir);
  std::vector<std::string> entries;
  for (;;) {
    // Only errno tells the end of the folder from a failed read.
    errno = 0;
    const dirent* entry = systemCalls().readdir(dir);
    if (!entry) {
      if (errno != 0) raiseSystemErrorAt("readdir", folder, path);
      return entries;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name);
  }
}

std::optional<std::vector<std::string>> folderEntries(int folder, const char* path) {
  try {
    return listFolder(folder, path);
  } catch (const SystemError& error) {
    // Set again, since closing the stream during unwinding may have changed it. The names read
    // before the failure are dropped.
    errno = error.errorNumber();
    return std::nullopt;
  }
}

std::string realPath(const std::string& path) {
  // Given no buffer, realpath allocates the result, which is freed once copied.
  char* real = systemCalls().realpath(path.c_str(), nullptr);
  if (!real) return "";
  std::string result = real;
  std::free(real);
  return result;
}

std::string workingDirectory() {
  char buffer[PATH_MAX];
  return systemCalls().getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::optional<std::string> readLink(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t size = systemCalls().readlinkat(AT_FDCWD, path.c_str(), target, sizeof target);
  if (size < 0) return std::nullopt;
  // readlinkat cuts a long target without an error and adds no terminator, so a full buffer may
  // hold only part of it. With a PATH_MAX of 4096, 4095 bytes are accepted and 4096 refused.
  if (static_cast<std::size_t>(size) == sizeof target) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  return std::string(target, static_cast<std::size_t>(size));
}

int duplicate(int fd) { return systemCalls().fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void setBlocking(int fd) {
  const int flags = systemCalls().fcntl(fd, F_GETFL, 0);
  // The flag sits on the open file description, so duplicates of `fd` are changed too.
  if (flags >= 0) (void)systemCalls().fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

long processId() { return static_cast<long>(::getpid()); }

bool isRunnable(const std::string& path) {
  struct stat st {};
  // The file type is checked as well because execute permission on a folder means only that it may
  // be searched.
  return statAt(AT_FDCWD, path.c_str(), st, true) && S_ISREG(st.st_mode) &&
         systemCalls().faccessat(AT_FDCWD, path.c_str(), X_OK, 0) == 0;
}

bool isTerminal(int fd) { return systemCalls().isatty(fd) == 1; }

mode_t currentUmask() {
  // The mask can be read only by setting one, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool isSuperuser() { return ::geteuid() == 0; }

}  // namespace rotela::posix
