#include "logo/drive_session.h"

#include <cstdio>
#include <cstdlib>

#include "dos/dos_drives.h"
#include "dos/drive_lock.h"
#include "image/image_drive.h"
#include "logo/drive_files.h"
#include "posix/files.h"
#include "posix/note.h"
#include "posix/refusal.h"
#include "rotation/lock_wait.h"

namespace rotela::logo {
namespace {

// The folders that play drives while a command works on a staged image.
dos::DriveOverrides session_drives;

// Sets the session's drives for as long as it lives.
class SessionDrives {
 public:
  explicit SessionDrives(const dos::DriveOverrides& drives) { session_drives = drives; }
  ~SessionDrives() { session_drives.clear(); }
  SessionDrives(const SessionDrives&) = delete;
  SessionDrives& operator=(const SessionDrives&) = delete;
};

int holdingDriveLock(const std::function<int()>& edit) {
  const dos::DosDrives drives = sessionDrives();
  const char drive = drives.currentDrive();
  const dos::DriveLock lock(drives, rotation::lockWait(), [drive] {
    posix::note("rotela-logo", std::string("waiting for the run on drive ") + drive + ": to end");
  });
  if (lock.state() == dos::DriveLock::State::timed_out) {
    throw posix::Refusal(std::string("drive ") + drive +
                         ": is in use by another run; nothing changed");
  }
  return edit();
}

}  // namespace

dos::DosDrives sessionDrives() { return dos::DosDrives::fromEnvironment(session_drives); }

bool currentDriveIsImage() {
  const std::string key = dos::driveSetting(dos::DosDrives::fromEnvironment().currentDrive());
  const char* path = std::getenv(key.c_str());
  struct stat st {};
  return path && posix::statAt(AT_FDCWD, path, st, true) && S_ISREG(st.st_mode);
}

int editOnDrive(const std::string& argument, const std::function<int(bool on_image)>& edit) {
  if (!argument.empty() && !isDosPath(argument)) {
    return holdingDriveLock([&] { return edit(false); });
  }
  const bool on_image = currentDriveIsImage();
  // A refusal inside is said by main once the staging is gone; the image is then as it was.
  std::exception_ptr failed;
  const int status = image::runOnImageDrive(
      logoDirOfArchive(argument), rotation::lockWait(),
      [&](const dos::DriveOverrides& drives, const image::BeforeShown& shown) {
        // The image's check comes first: an image found not clean is refused before the edit.
        if (!shown()) return 1;
        const SessionDrives session(drives);
        try {
          return holdingDriveLock([&] { return edit(on_image); });
        } catch (...) {
          failed = std::current_exception();
          return 1;
        }
      });
  if (failed) std::rethrow_exception(failed);
  return status;
}

int readOnDrive(bool on_drive, const std::string& logo_dir, const std::function<int()>& read) {
  if (!on_drive) return read();
  std::exception_ptr failed;
  const int status =
      image::readFromImageDrive(logo_dir, "rotela-logo", [&](const dos::DriveOverrides& drives) {
        const SessionDrives session(drives);
        try {
          return read();
        } catch (...) {
          failed = std::current_exception();
          return 1;
        }
      });
  if (failed) std::rethrow_exception(failed);
  return status;
}

}  // namespace rotela::logo
