#include "dos/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>

#include "dos/dos_error.h"
#include "dos/posix_file_system.h"
#include "posix/files.h"
#include "posix/temporary_file.h"

namespace rotela {
namespace {

constexpr std::string_view kTemporaryPrefix = ".rotela-";

// An unnamed file in `folder` where the host has them (Linux's O_TMPFILE, with
// /proc to name it later): a run killed while writing leaves nothing behind.
std::optional<posix::Fd> openUnnamed(const std::string& folder) {
  if (access("/proc/self/fd", X_OK) != 0) return std::nullopt;
  return posix::openUnnamedIn(folder);
}

// A name in `folder` that nothing has.
std::string freshName(const std::string& folder) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + std::string(kTemporaryPrefix);
  for (int i = 0; i < 6; ++i) name += kLetters[random() % kLetters.size()];
  return name;
}

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string host_path, Flush flush)
    : destination_(std::move(host_path)) {
  struct stat st {};
  const bool exists = stat(destination_.c_str(), &st) == 0;
  flush_ = flush == Flush::always || exists;
  if (exists && (S_ISDIR(st.st_mode) || isReadOnly(destination_, st))) {
    raiseFailure(ErrorCode::path_file_access_error);
  }
  const std::size_t slash = destination_.rfind('/');
  folder_ = slash == std::string::npos ? "./" : destination_.substr(0, slash + 1);
  try {
    if (std::optional<posix::Fd> unnamed = openUnnamed(folder_)) {
      fd_ = std::move(*unnamed);
    } else {
      // A named file beside the destination; a kill before the end leaves it
      // there under a name that no DOS name can match.
      posix::NamedTemporary named =
          posix::namedTemporaryFile(folder_ + std::string(kTemporaryPrefix));
      fd_ = std::move(named.fd);
      temporary_ = std::move(named.name);
    }
    // A replaced file that lost its mode could no longer be run or read.
    posix::changeMode(fd_.get(), exists ? st.st_mode & 07777 : 0666 & ~currentUmask());
  } catch (const posix::SystemError& error) {
    raiseHostFailure(error, ErrorCode::path_not_found);
  }
  if (exists && fchown(fd_.get(), st.st_uid, st.st_gid) != 0) {
    // Keeping the owner needs privileges we may lack; the data matters more.
  }
}

ReplacingFile::~ReplacingFile() = default;

void ReplacingFile::write(std::string_view bytes) { writeAll(fd_.get(), bytes); }

bool ReplacingFile::linkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  // A new destination gets its name at once, and nothing is ever left over.
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, destination_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != EEXIST) raiseHostFailure("linkat");
  // An old one is replaced by a rename from a temporary name; only a kill
  // between the two steps leaves that name behind, with the whole new file.
  for (;;) {
    std::string name = freshName(folder_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = posix::TemporaryName(std::move(name));
      return false;
    }
    if (errno != EEXIST) raiseHostFailure("linkat");
  }
}

void ReplacingFile::commit() {
  if (flush_ && fsync(fd_.get()) != 0 && errno != EINVAL) raiseHostFailure("fsync");
  const bool unnamed = temporary_.empty();
  const bool in_place = unnamed && linkUnnamed();
  try {
    fd_.close();
  } catch (const posix::SystemError& error) {
    // Once an unnamed file has a name it is the destination's, so a failing
    // close can no longer stop it.
    if (!unnamed) raiseHostFailure(error);
  }
  if (!in_place && ::rename(temporary_.path().c_str(), destination_.c_str()) != 0) {
    raiseHostFailure("rename");
  }
  temporary_.keep();
}

}  // namespace rotela
