// The host calls that the layer makes, reached through one table, so that a
// test can make any of them fail as a real host sometimes does.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace rotela::posix {

struct SystemCalls {
  int (*openat)(int folder, const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* bytes, size_t size);
  int (*fchmod)(int fd, mode_t mode);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*mkdirat)(int folder, const char* path, mode_t mode);
  int (*posix_spawn)(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
                     const posix_spawnattr_t* attributes, char* const argv[],
                     char* const environment[]);
  int (*adddup2)(posix_spawn_file_actions_t* actions, int fd, int new_fd);
  pid_t (*waitpid)(pid_t child, int* status, int options);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstatat)(int folder, const char* path, struct stat* st, int flags);
  int (*fstat)(int fd, struct stat* st);
  int (*faccessat)(int folder, const char* path, int mode, int flags);
  int (*ftruncate)(int fd, off_t size);
  int (*fsync)(int fd);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
  int (*renameat)(int from_folder, const char* from, int to_folder, const char* to);
  int (*flock)(int fd, int operation);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t at);
  ssize_t (*pwrite)(int fd, const void* bytes, size_t size, off_t at);
  /// fcntl with a lock: F_GETLK, F_OFD_GETLK.
  int (*fcntl_lock)(int fd, int command, struct flock* lock);
  /// mkdtemp, 0 or -1 with errno; `pattern` takes the folder's name.
  int (*mkdtemp)(char* pattern);
  pid_t (*fork)();
  int (*bind)(int fd, const struct sockaddr* address, socklen_t size);
  /// pipe: ends[0] to read, ends[1] to write.
  int (*pipe)(int ends[2]);
  /// Linux's renameat2 (rename_linux.cc); the host's rename where it has none.
  int (*renameat2)(int from_folder, const char* from, int to_folder, const char* to,
                   unsigned flags);
  int (*tcgetattr)(int fd, termios* modes);
  int (*tcsetattr)(int fd, int when, const termios* modes);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*poll)(pollfd* watched, nfds_t count, int wait_ms);
  ssize_t (*copy_file_range)(int from, off_t* from_at, int to, off_t* to_at, size_t size,
                             unsigned flags);
  /// Linux's openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS (beneath.cc);
  /// one that fails with ENOSYS where there is none, and the walk stands in.
  int (*openat2)(int root, const char* path, int flags, mode_t mode);
  ssize_t (*readlinkat)(int folder, const char* path, char* target, size_t size);
  DIR* (*fdopendir)(int fd);
  /// readdir: nullptr at the end, and with errno changed when it failed.
  dirent* (*readdir)(DIR* listing);
  /// realpath; `resolved` nullptr: a new buffer, to be freed.
  char* (*realpath)(const char* path, char* resolved);
  char* (*getcwd)(char* buffer, size_t size);
  /// fcntl with a number: F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_SETFL.
  int (*fcntl)(int fd, int command, int argument);
  int (*statvfs)(const char* path, struct statvfs* room);
  int (*isatty)(int fd);
  pid_t (*tcgetpgrp)(int fd);
  char* (*ttyname)(int fd);
  int (*socket)(int domain, int type, int protocol);
  int (*listen)(int fd, int backlog);
  /// Linux's attribute calls (extended_attributes_linux.cc); ones that fail
  /// with ENOTSUP where there are none.
  ssize_t (*listxattr)(const char* path, char* names, size_t size);
  ssize_t (*getxattr)(const char* path, const char* name, void* value, size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  /// Linux's memfd_create (memory_file_linux.cc); one that fails with ENOSYS
  /// where there is none.
  int (*memfd_create)(const char* name, unsigned flags);
};

/// The host's ioctl, for a replacement that passes some requests on.
int hostIoctl(int fd, unsigned long request, void* argument);
/// The host's copy_file_range where it has one (file_copy_linux.cc), else a
/// call that fails with ENOSYS (file_copy_portable.cc).
ssize_t hostCopyFileRange(int from, off_t* from_at, int to, off_t* to_at, std::size_t size,
                          unsigned flags);

/// The host's openat2 resolving beneath `root` where it has one, else a call
/// that fails with ENOSYS (beneath.cc).
int hostOpenat2(int root, const char* path, int flags, mode_t mode);

/// The host's attribute calls where it has Linux's, else calls that fail with
/// ENOTSUP (extended_attributes_*.cc).
ssize_t hostListxattr(const char* path, char* names, size_t size);
ssize_t hostGetxattr(const char* path, const char* name, void* value, size_t size);
int hostFsetxattr(int fd, const char* name, const void* value, size_t size, int flags);

/// The host's memfd_create where it has one, else a call that fails with
/// ENOSYS (memory_file_*.cc).
int hostMemfdCreate(const char* name, unsigned flags);

/// The table in use: the host's own calls unless a test has replaced some.
[[nodiscard]] SystemCalls& systemCalls();

}  // namespace rotela::posix
