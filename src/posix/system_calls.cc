/*
 * Builds the one table of function pointers through which the layer reaches the host, and hands it
 * out by reference. The initialisers are positional, so their order must match the order of the
 * fields in SystemCalls. Plain host functions stand as they are, lambdas adapt calls whose
 * signature or result differs from the field's, and the host... functions cover calls that not
 * every host has.
 */
#include "posix/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rotela::posix {

// Gives ioctl, which is variadic in C, the fixed signature that the table's pointer type needs.
int hostIoctl(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}

SystemCalls& systemCalls() {
  // Built on the first call and shared from then on. The reference is not const, so a pointer
  // assigned through it changes that call for every later user of the table.
  static SystemCalls calls{
      [](int folder, const char* path, int flags, mode_t mode) {
        // openat is variadic too; the mode is always passed, and the host ignores it unless the
        // flags create a file.
        return ::openat(folder, path, flags, mode);
      },
      ::close,
      ::read,
      ::write,
      ::fchmod,
      ::unlinkat,
      ::mkdirat,
      ::posix_spawn,
      ::posix_spawn_file_actions_adddup2,
      ::waitpid,
      ::lseek,
      [](int folder, const char* path, struct stat* st, int flags) {
        return ::fstatat(folder, path, st, flags);
      },
      [](int fd, struct stat* st) { return ::fstat(fd, st); },
      ::faccessat,
      ::ftruncate,
      ::fsync,
      ::fchown,
      ::linkat,
      ::renameat,
      ::flock,
      ::pread,
      ::pwrite,
      [](int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); },
      [](char* pattern) { return ::mkdtemp(pattern) ? 0 : -1; },
      ::fork,
      ::bind,
      ::pipe,
      [](int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
#if defined(RENAME_NOREPLACE)
        // The flags go through unchanged: with RENAME_NOREPLACE an existing target makes the call
        // fail with EEXIST.
        return ::renameat2(from_folder, from, to_folder, to, flags);
#else
        (void)flags;
        return ::renameat(from_folder, from, to_folder, to);
#endif
      },
      ::tcgetattr,
      ::tcsetattr,
      hostIoctl,
      ::poll,
      hostCopyFileRange,
      hostOpenat2,
      ::readlinkat,
      ::fdopendir,
      ::readdir,
      ::realpath,
      ::getcwd,
      [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); },
      [](const char* path, struct statvfs* room) { return ::statvfs(path, room); },
      ::isatty,
      ::tcgetpgrp,
      ::ttyname,
      ::socket,
      ::listen,
      hostListxattr,
      hostGetxattr,
      hostFsetxattr,
      hostMemfdCreate,
  };
  return calls;
}

}  // namespace rotela::posix
