#include "dos/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/posix_file_system.h"

namespace rotela {
namespace {

constexpr std::string_view kTemporaryPrefix = ".rotela-";

// An unnamed file in `folder` where the host has them (Linux's O_TMPFILE, with
// /proc to name it later): a run killed while writing leaves nothing behind.
// -1 where there are none, or the host refuses one for any reason.
int openUnnamed(int folder) {
#if defined(O_TMPFILE)
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  (void)folder;
  return -1;
#endif
}

// A hidden name, most likely one that nothing in the folder has.
std::string freshName() {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(kTemporaryPrefix);
  for (int i = 0; i < 6; ++i) name += kLetters[random() % kLetters.size()];
  return name;
}

}  // namespace

ReplacingFile::ReplacingFile(const HostName& destination, Flush flush)
    : folder_(destination.folder), destination_(destination.entry) {
  if (!folder_ || destination_.empty() || destination.is_directory) {
    raiseFailure(ErrorCode::path_file_access_error);
  }
  struct stat st {};
  // A link is replaced, so only a file of its own gives its permissions.
  const bool exists =
      fstatat(folder_->get(), destination_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISLNK(st.st_mode);
  flush_ = flush == Flush::always || exists;
  if (exists && (S_ISDIR(st.st_mode) || isReadOnly(destination, st))) {
    raiseFailure(ErrorCode::path_file_access_error);
  }
  fd_ = openUnnamed(folder_->get());
  while (fd_ < 0) {
    // A named file beside the destination; a kill before the end leaves it
    // there under a name that no DOS name can match.
    std::string name = freshName();
    fd_ = openat(folder_->get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (fd_ >= 0) {
      temporary_ = std::move(name);
    } else if (errno != EEXIST) {
      raiseFailure(errorFromErrno(errno, ErrorCode::path_not_found));
    }
  }
  if (exists) {
    fchmod(fd_, st.st_mode & 07777);
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Keeping the owner needs privileges we may lack; the data matters more.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlinkat(folder_->get(), temporary_.c_str(), 0);
}

void ReplacingFile::write(std::string_view bytes) { writeAll(fd_, bytes); }

bool ReplacingFile::linkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // A new destination gets its name at once, and nothing is ever left over.
  const int folder = folder_->get();
  if (linkat(AT_FDCWD, self.c_str(), folder, destination_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != EEXIST) raiseFailure(errorFromErrno(errno));
  // An old one is replaced by a rename from a temporary name; only a kill
  // between the two steps leaves that name behind, with the whole new file.
  for (;;) {
    std::string name = freshName();
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = std::move(name);
      return false;
    }
    if (errno != EEXIST) raiseFailure(errorFromErrno(errno));
  }
}

void ReplacingFile::commit() {
  if (flush_ && fsync(fd_) != 0 && errno != EINVAL) raiseFailure(errorFromErrno(errno));
  const bool unnamed = temporary_.empty();
  const bool in_place = unnamed && linkUnnamed();
  const int fd = fd_;
  fd_ = -1;
  // Once an unnamed file has a name it is the destination's, so a failing
  // close can no longer stop it.
  if (::close(fd) != 0 && errno != EINTR && !unnamed) raiseFailure(errorFromErrno(errno));
  if (!in_place &&
      ::renameat(folder_->get(), temporary_.c_str(), folder_->get(), destination_.c_str()) != 0) {
    raiseFailure(errorFromErrno(errno));
  }
  committed_ = true;
}

}  // namespace rotela
