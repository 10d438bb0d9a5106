// Checked calls on host files.
#pragma once

// The host's flags and file types (O_*, AT_*, S_IS*) come with these calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace rotela::posix {

/// Sets the permission bits of the open file `fd`; raises SystemError("fchmod").
void changeMode(int fd, mode_t mode);

/// Removes the name `path` below the folder `folder` (AT_FDCWD: the working
/// directory); raises SystemError("unlinkat").
void removeName(int folder, const char* path);

/// Makes the folder `path` below the folder `folder`; raises SystemError("mkdirat").
void makeFolder(int folder, const char* path);

// The calls below report as the host does, false (or -1) with errno, for
// callers that tell one errno from another.

/// Opens `path` below `folder` close-on-exec, retrying when interrupted (openat).
[[nodiscard]] int openAt(int folder, const char* path, int flags, mode_t mode = 0);
/// fstatat; a link is looked at itself unless `follow_link`.
[[nodiscard]] bool statAt(int folder, const char* path, struct stat& st, bool follow_link = false);
/// fstat.
[[nodiscard]] bool statOf(int fd, struct stat& st);
/// Whether this process may write `path` below `folder` (faccessat W_OK).
[[nodiscard]] bool mayWriteAt(int folder, const char* path);
/// unlinkat of a file's name.
[[nodiscard]] bool unlinkAt(int folder, const char* path);
/// A second name `to` below `to_folder` for `from` below `from_folder`, following
/// `from` when it is a link (linkat with AT_SYMLINK_FOLLOW).
[[nodiscard]] bool linkAt(int from_folder, const char* from, int to_folder, const char* to);
/// renameat.
[[nodiscard]] bool renameAt(int from_folder, const char* from, int to_folder, const char* to);
/// fchown.
[[nodiscard]] bool changeOwner(int fd, uid_t owner, gid_t group);
/// fsync.
[[nodiscard]] bool syncFile(int fd);
/// ftruncate.
[[nodiscard]] bool truncateFile(int fd, off_t size);
/// flock(LOCK_EX | LOCK_NB): false with EWOULDBLOCK while another holds it.
[[nodiscard]] bool tryLockExclusive(int fd);

/// The open flags of a handle that the *at calls and fstat take but that is
/// not for reading: O_PATH where the host has it, else a read-only open that
/// does not wait (the file must then be readable, which a drive's files are).
#if defined(O_PATH)
inline constexpr int kHandleFlags = O_PATH;
#else
inline constexpr int kHandleFlags = O_RDONLY | O_NONBLOCK;
#endif

/// Opens the folder `path` below `folder` as a handle for the *at calls, not
/// for reading (kHandleFlags); -1 with errno.
[[nodiscard]] int openFolderHandle(int folder, const char* path);
/// The names in the folder `path` below `folder`, without "." and "..";
/// raises SystemError("openat", "fdopendir" or "readdir") with the folder's path.
[[nodiscard]] std::vector<std::string> listFolder(int folder, const char* path = ".");
/// The same, none with errno when it cannot be listed whole.
[[nodiscard]] std::optional<std::vector<std::string>> folderEntries(int folder,
                                                                    const char* path = ".");
/// The absolute path of `path` with every link resolved; "" when it cannot be had.
[[nodiscard]] std::string realPath(const std::string& path);
/// The working directory; "" with errno when it cannot be read.
[[nodiscard]] std::string workingDirectory();

/// The target of the link `path`; none, with errno, when it is no link or too long.
[[nodiscard]] std::optional<std::string> readLink(const std::string& path);
/// A new descriptor (close-on-exec) for what `fd` has open; -1 with errno.
[[nodiscard]] int duplicate(int fd);
/// Makes reads and writes of `fd` wait again (clears O_NONBLOCK).
void setBlocking(int fd);
/// This process's id.
[[nodiscard]] long processId();

/// Whether the host file `path` is a regular file that this process may run.
[[nodiscard]] bool isRunnable(const std::string& path);
/// Whether `fd` is a terminal.
[[nodiscard]] bool isTerminal(int fd);

/// The process's file-mode creation mask, left as it was.
[[nodiscard]] mode_t currentUmask();
/// Whether the process runs as the superuser, whom permissions do not stop.
[[nodiscard]] bool isSuperuser();

}  // namespace rotela::posix
