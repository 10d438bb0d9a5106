#include "dos/host_file.h"

#include <cerrno>

#include "dos/dos_error.h"
#include "posix/beneath.h"
#include "posix/files.h"
#include "posix/io.h"

namespace rotela::dos {
namespace {

constexpr int kReplaceAttempts = 8;  // others may make the name again between unlink and create

int openIn(const HostName& name, int flags, mode_t mode = 0) {
  return posix::openAt(name.folder->get(), name.entry.c_str(), flags, mode);
}

// A new file in place of whatever link held the name.
posix::FileDescriptor replaceLink(const HostName& name) {
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (!posix::unlinkAt(name.folder->get(), name.entry.c_str()) && errno != ENOENT) {
      raiseHostFailure("unlinkat", name.folder->get(), name.entry);
    }
    const int fd = openIn(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) return posix::FileDescriptor(fd);
    if (errno != EEXIST) {
      raiseHostFailure("openat", name.folder->get(), name.entry, ErrorCode::path_not_found);
    }
  }
  raiseFailure(ErrorCode::permission_denied);
}

}  // namespace

posix::FileDescriptor openExisting(const HostName& name, int flags) {
  if (!name.exists) raiseFailure(ErrorCode::file_not_found);
  if (name.is_directory) raiseFailure(ErrorCode::path_file_access_error);
  const int fd = posix::openBeneath(name.root->get(), name.relative, flags);
  if (fd >= 0) return posix::FileDescriptor(fd);
  if (errno == EXDEV) raiseFailure(ErrorCode::path_file_access_error);
  raiseHostFailure(posix::openBeneathCall(), name.root->get(), name.relative);
}

bool isReadOnly(const HostName& name, const struct stat& st) {
  if (posix::isSuperuser()) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return !posix::mayWriteAt(name.folder->get(), name.entry.c_str()) && errno == EACCES;
}

posix::FileDescriptor openForWriting(const HostName& name, bool append) {
  if (name.is_directory) raiseFailure(ErrorCode::path_file_access_error);
  struct stat st {};
  if (!posix::statAt(name.folder->get(), name.entry.c_str(), st)) {
    if (errno != ENOENT) raiseHostFailure("fstatat", name.folder->get(), name.entry);
    const int fd = openIn(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) return posix::FileDescriptor(fd);
    if (errno != EEXIST) {
      raiseHostFailure("openat", name.folder->get(), name.entry, ErrorCode::path_not_found);
    }
    return replaceLink(name);  // made meanwhile: whatever it is, it is replaced
  }
  if (S_ISLNK(st.st_mode)) {
    if (!append) return replaceLink(name);
    posix::FileDescriptor target = openExisting(name, O_WRONLY | O_APPEND);
    struct stat target_st {};
    if (!posix::statOf(target.get(), target_st) || target_st.st_nlink > 1 ||
        (target_st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      raiseFailure(ErrorCode::path_file_access_error);
    }
    return target;
  }
  if (S_ISREG(st.st_mode) && isReadOnly(name, st)) raiseFailure(ErrorCode::path_file_access_error);
  const int fd = openIn(name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | (append ? O_APPEND : 0));
  if (fd < 0 && errno == ELOOP) return append ? openForWriting(name, append) : replaceLink(name);
  if (fd < 0) raiseHostFailure("openat", name.folder->get(), name.entry, ErrorCode::path_not_found);
  posix::FileDescriptor file(fd);
  if (!posix::statOf(file.get(), st)) raiseHostFailure("fstat", file.get(), "");
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    // Another name shares this file, perhaps outside the drive: it keeps its bytes.
    if (append) raiseFailure(ErrorCode::path_file_access_error);
    return replaceLink(name);
  }
  if (!append && S_ISREG(st.st_mode) && !posix::truncateFile(file.get(), 0)) {
    raiseHostFailure("ftruncate", file.get(), "");
  }
  return file;
}

void removeEntry(const HostName& name) {
  if (name.entry.empty() || name.is_directory) {
    raiseFailure(ErrorCode::file_not_found);
  }
  struct stat st {};
  if (!posix::statAt(name.folder->get(), name.entry.c_str(), st)) {
    // Gone, or a folder on its path gone: not found; an I/O fault keeps its reason.
    if (errno == ENOENT || errno == ENOTDIR) raiseFailure(ErrorCode::file_not_found);
    raiseHostFailure("fstatat", name.folder->get(), name.entry);
  }
  if (!S_ISLNK(st.st_mode) && isReadOnly(name, st)) raiseFailure(ErrorCode::path_file_access_error);
  try {
    posix::removeName(name.folder->get(), name.entry.c_str());
  } catch (const posix::SystemError& error) {
    // A file gone from under us, or a folder gone on its path, is not found;
    // any other refusal keeps the host's reason (EIO is 57).
    if (error.errorNumber() == ENOTDIR) raiseFailure(ErrorCode::file_not_found, error);
    raiseHostFailure(error);
  }
}

}  // namespace rotela::dos
