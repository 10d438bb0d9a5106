#include "logo/drive_files.h"

#include "dos/dos_drives.h"
#include "dos/dos_error.h"
#include "logo/bmp.h"

namespace rotela::logo {

DriveFile driveFile(std::string_view dos_path) {
  try {
    const DosDrives drives = DosDrives::fromEnvironment();
    const HostName name = drives.resolve(dos_path);
    const std::string shown = std::string(1, drives.currentDrive()) + ":" + std::string(dos_path);
    return DriveFile{shown, name.path, name.exists && !name.is_directory};
  } catch (const Failure& failure) {
    throw LogoError(std::string(dos_path) + ": " + std::string(errorMessage(failure.code())));
  }
}

}  // namespace rotela::logo
