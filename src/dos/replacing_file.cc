#include "dos/replacing_file.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>

#include "dos/dos_error.h"
#include "dos/host_file.h"
#include "dos/file_system.h"
#include "posix/ending_signals.h"
#include "posix/extended_attributes.h"
#include "posix/files.h"
#include "posix/folders.h"
#include "posix/note.h"
#include "posix/io.h"
#include "posix/process_info.h"
#include "posix/temporary_file.h"

namespace rotela::dos {
namespace {

constexpr std::string_view kTemporaryPrefix = ".rotela-";

// An unnamed file in `folder` where the host has them (Linux's O_TMPFILE, with
// /proc to name it later): a run killed while writing leaves nothing behind.
std::optional<posix::FileDescriptor> openUnnamed(int folder) {
  if (!posix::mayAccess("/proc/self/fd", X_OK)) return std::nullopt;
  return posix::openUnnamedAt(folder, ".");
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
      posix::statAt(folder_->get(), destination_.c_str(), st) && !S_ISLNK(st.st_mode);
  flush_ = flush == Flush::always || exists;
  if (exists && (S_ISDIR(st.st_mode) || isReadOnly(destination, st))) {
    raiseFailure(ErrorCode::path_file_access_error);
  }
  if (std::optional<posix::FileDescriptor> unnamed = openUnnamed(folder_->get())) {
    fd_ = std::move(*unnamed);
  }
  while (!fd_.valid()) {
    // A named file beside the destination; a kill before the end leaves it
    // there under a name that no DOS name can match.
    std::string name = freshName();
    try {
      fd_ = posix::openFile(folder_->get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                            0600);
      temporary_ = std::move(name);
    } catch (const posix::SystemError& error) {
      if (error.errorNumber() != EEXIST) raiseHostFailure(error, ErrorCode::path_not_found);
    }
  }
  try {
    // A replaced file that lost its mode could no longer be run or read.
    posix::changeMode(fd_.get(), exists ? st.st_mode & 07777 : 0666 & ~posix::currentUmask());
  } catch (const posix::SystemError& error) {
    removeTemporary();
    raiseHostFailure(error);
  }
  if (exists && !posix::changeOwner(fd_.get(), st.st_uid, st.st_gid)) {
    // Keeping the owner needs privileges we may lack; the data matters more.
  }
  // After the owner and mode: the ACL that comes with the attributes sets the
  // group bits of the mode again, to its mask.
  if (exists) {
    for (const std::string& lost :
         posix::copyExtendedAttributes(folder_->get(), destination_.c_str(), fd_.get())) {
      posix::note(posix::programName(), destination_ + " loses " + lost);
    }
  }
}

ReplacingFile::~ReplacingFile() { removeTemporary(); }

void ReplacingFile::removeTemporary() {
  // Nothing better can be done with a name that will not go.
  if (!temporary_.empty()) (void)posix::unlinkAt(folder_->get(), temporary_.c_str());
  temporary_.clear();
}

void ReplacingFile::write(std::string_view bytes) { writeAll(fd_.get(), bytes); }

bool ReplacingFile::linkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  // A new destination gets its name at once, and nothing is ever left over.
  const int folder = folder_->get();
  if (posix::linkAt(AT_FDCWD, self.c_str(), folder, destination_.c_str())) {
    return true;
  }
  if (errno != EEXIST) raiseHostFailure("linkat", folder, destination_);
  // An old one is replaced by a rename from a temporary name; only a kill
  // between the two steps leaves that name behind, with the whole new file.
  for (;;) {
    std::string name = freshName();
    if (posix::linkAt(AT_FDCWD, self.c_str(), folder, name.c_str())) {
      temporary_ = std::move(name);
      return false;
    }
    if (errno != EEXIST) raiseHostFailure("linkat", folder, name);
  }
}

void ReplacingFile::commit() {
  if (flush_ && !posix::syncFile(fd_.get()) && errno != EINVAL)
    raiseHostFailure("fsync", fd_.get(), "");
  // A signal that ends the program waits until the new file has its place, so
  // it never leaves the whole new file behind under its temporary name.
  const posix::EndingSignalsHeld held;
  const bool unnamed = temporary_.empty();
  const bool in_place = unnamed && linkUnnamed();
  try {
    fd_.close();
  } catch (const posix::SystemError& error) {
    // Once an unnamed file has the destination's own name, a failing close can
    // no longer stop it; under a temporary name it still stops the rename.
    if (!in_place) raiseHostFailure(error);
  }
  if (!in_place &&
      !posix::renameAt(folder_->get(), temporary_.c_str(), folder_->get(), destination_.c_str())) {
    const int error_number = errno;
    raiseHostFailure(posix::SystemError("renameat", error_number,
                                        posix::pathAt(folder_->get(), temporary_),
                                        posix::pathAt(folder_->get(), destination_)));
  }
  temporary_.clear();
}

}  // namespace rotela::dos
