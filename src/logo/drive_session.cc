#include "logo/drive_session.h"


#include <cstdio>
#include <cstdlib>

#include "dos/dos_drives.h"
#include "dos/drive_lock.h"
#include "image/image_drive.h"
#include "logo/bmp.h"
#include "logo/drive_files.h"
#include "posix/files.h"
#include "rotation/lock_wait.h"

namespace rotela::logo {
namespace {

int holdingDriveLock(const std::function<int()>& edit) {
  const DosDrives drives = DosDrives::fromEnvironment();
  const char drive = drives.currentDrive();
  const DriveLock lock(drives, lockWait(), [drive] {
    std::fprintf(stderr, "rotela-logo: waiting for the run on drive %c: to end\n", drive);
  });
  if (lock.state() == DriveLock::State::timed_out) {
    throw LogoError(std::string("drive ") + drive + ": is in use by another run; nothing changed");
  }
  return edit();
}

}  // namespace

bool currentDriveIsImage() {
  const std::string key = std::string("DOSDRIVE_") + DosDrives::fromEnvironment().currentDrive();
  const char* path = std::getenv(key.c_str());
  struct stat st {};
  return path && posix::statAt(AT_FDCWD, path, st, true) && S_ISREG(st.st_mode);
}

int editOnDrive(const std::string& argument, const std::function<int(bool on_image)>& edit) {
  if (!argument.empty() && !isDosPath(argument)) {
    return holdingDriveLock([&] { return edit(false); });
  }
  const bool on_image = currentDriveIsImage();
  // A LogoError inside is said by main once the staging is gone; the image is then as it was.
  std::exception_ptr failed;
  const int status = image::runOnImageDrive(logoDirOfArchive(argument), lockWait(), [&] {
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
  const int status = image::readFromImageDrive(logo_dir, "rotela-logo", [&] {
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
