/*
 * Builds a file's new content in a temporary file and renames it over the destination, which keeps
 * its old content until then. The constructor makes the temporary file, write fills it and commit
 * comes last. Without a completed commit, the destructor removes the temporary file.
 */
#include "host/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/dos_error.h"
#include "host/posix_file_system.h"

namespace rotela {

ReplacingFile::ReplacingFile(std::string host_path, Flush flush)
    : destination_(std::move(host_path)) {
  struct stat st {};
  const bool exists = stat(destination_.c_str(), &st) == 0;
  flush_ = flush == Flush::always || exists;
  if (exists && (S_ISDIR(st.st_mode) || isReadOnly(destination_, st))) {
    raiseFailure(ErrorCode::path_file_access_error);
  }
  const std::size_t slash = destination_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : destination_.substr(0, slash + 1);
  // In the destination's own folder, because rename cannot cross file systems.
  temporary_ = folder + (slash == std::string::npos ? "/" : "") + ".rotela-XXXXXX";
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0) raiseFailure(errorFromErrno(errno, ErrorCode::path_not_found));
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  if (exists) {
    fchmod(fd_, st.st_mode & 07777);
    if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Keeping the owner needs privileges we may lack; the data matters more.
    }
  } else {
    // umask can only be read by setting it. mkstemp gives mode 0600, so a new file gets the usual
    // one here: 0644 under a mask of 022.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
  }
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void ReplacingFile::write(std::string_view bytes) { writeAll(fd_, bytes); }

void ReplacingFile::commit() {
  if (flush_ && fsync(fd_) != 0 && errno != EINVAL) raiseFailure(errorFromErrno(errno));
  const int fd = fd_;
  // Cleared first, so that the destructor does not close the same number again if close fails.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) raiseFailure(errorFromErrno(errno));
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) raiseFailure(errorFromErrno(errno));
  committed_ = true;
}

}  // namespace rotela
