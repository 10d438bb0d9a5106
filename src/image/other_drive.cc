/*
 * Lets a run work on a private copy of an archive that lies on another drive, and afterwards puts
 * a changed copy back in place of the original. The constructor makes the copy, records the state
 * of both files and sets drive_ as its last step. putBack compares the files with those records,
 * so it belongs after the run. Without drive_ it does nothing, which covers each case where the
 * constructor returned early.
 */
#include "image/other_drive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/replacing_file.h"
#include "layout/drive_layout.h"
#include "posix/file_descriptor.h"
#include "posix/files.h"
#include "posix/io.h"
#include "posix/refusal.h"
#include "posix/system_error.h"

namespace rotela::image {
namespace {

namespace fs = std::filesystem;

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares identity, size and modification time to the nanosecond, without reading the contents.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

OtherDriveArchive::OtherDriveArchive(std::string_view logo_dir, char current_drive,
                                     const std::string& private_folder) {
  // Only "D:\..." : a path relative to D:'s current directory would lead
  // elsewhere in a folder that holds the copy alone.
  if (logo_dir.size() < 3 || logo_dir[1] != ':' || logo_dir[2] != '\\') return;
  const char drive = upperAscii(logo_dir[0]);
  // The current drive is left out here, as are names that are not letters.
  if (drive < 'A' || drive > 'Z' || drive == upperAscii(current_drive)) return;
  const std::string key = dos::driveSetting(drive);
  const char* folder = std::getenv(key.c_str());
  struct stat st {};
  // A drive whose setting is missing or does not lead to a folder gets no copy.
  if (!folder || !posix::statAt(AT_FDCWD, folder, st, true) || !S_ISDIR(st.st_mode)) return;
  // Joined without a separator, so logo_dir must bring its own final backslash.
  shown_ = std::string(logo_dir) + layout::fatComponents(layout::kArchiveFile).back();
  try {
    archive_ = dos::DosDrives::fromEnvironment().resolve(shown_);
  } catch (const dos::Failure&) {
    return;  // the run meets it and says so
  }
  if (!archive_->exists || archive_->is_directory || archive_->path.empty() ||
      !posix::statAt(AT_FDCWD, archive_->path.c_str(), original_, true) ||
      !S_ISREG(original_.st_mode)) {
    return;
  }
  // Converted only now, because resolve above needs the DOS form; from here on shown_ serves
  // messages alone.
  shown_ = dos::cp437ToUtf8(shown_);
  const std::string root = private_folder + "/drive-" + drive;
  // Keeps the archive's path relative to the drive, so the same DOS path leads to the copy once
  // the drive is mapped to root. For D the root ends in "/drive-D".
  copy_ = root + "/" + archive_->relative;
  std::error_code error;
  fs::create_directories(fs::path(copy_).parent_path(), error);
  if (!error) fs::copy_file(archive_->path, copy_, error);
  // Records the copy's state for putBack. The comparison of sizes catches a copy cut short, or an
  // original that grew or shrank since it was measured.
  if (error || !posix::statAt(AT_FDCWD, copy_.c_str(), copied_, true) ||
      copied_.st_size != original_.st_size) {
    throw posix::Refusal("cannot copy " + shown_ + " for the run" +
                         (error ? ": " + error.message() : std::string()) +
                         "; nothing was changed");
  }
  drive_ = dos::DriveOverride{drive, root};
}

void OtherDriveArchive::putBack() const {
  if (!drive_) return;
  struct stat now {};
  if (!posix::statAt(AT_FDCWD, copy_.c_str(), now, true)) {
    throw posix::Refusal("the run removed its copy of " + shown_ + ", so " + shown_ +
                         " is left as it was");
  }
  if (sameFile(now, copied_)) return;  // the run did not change it
  struct stat there {};
  // The original must still be as the constructor found it; otherwise putting the copy in place
  // would discard someone else's change.
  if (!posix::statAt(AT_FDCWD, archive_->path.c_str(), there, true) ||
      !sameFile(there, original_)) {
    throw posix::Refusal(shown_ +
                         " changed while Rotela ran, so its new comment was not put in place");
  }
  // Added to each failure below, since by then the image already holds the run's changes and only
  // the archive lags behind.
  const std::string failed = "; the image took the run's changes, but " + shown_ +
                             " keeps its comment, so the next run installs the same logo again";
  try {
    const posix::FileDescriptor from(posix::openAt(AT_FDCWD, copy_.c_str(), O_RDONLY));
    if (!from.valid())
      throw posix::Refusal("cannot read the run's " + shown_ + ": " + std::strerror(errno));
    dos::ReplacingFile next(*archive_);
    char buffer[65536];
    while (const std::size_t got = posix::readSome(from.get(), buffer, sizeof buffer)) {
      next.write(std::string_view(buffer, got));
    }
    // Reached only once the whole copy has been read and written; a failed read leaves through a
    // catch below without a commit.
    next.commit();
  } catch (const posix::Refusal& error) {
    throw posix::Refusal(error.what() + failed);
  } catch (const posix::SystemError& error) {
    throw posix::Refusal("cannot read the run's " + shown_ + ": " + error.what() + failed);
  } catch (const dos::Failure& failure) {
    throw posix::Refusal("cannot put " + shown_ +
                         " in place: " + std::string(dos::errorMessage(failure.code())) + failed);
  }
}

}  // namespace rotela::image
