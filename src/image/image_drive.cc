#include "image/image_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "dos/dos_drives.h"
#include "image/disk_image.h"
#include "image/image_error.h"
#include "image/staging.h"

namespace rotela::image {
namespace {

// runFiles puts RLE.ZIP, when it is on this drive, after the five fixed files.
constexpr std::size_t kArchiveIndex = 5;

}  // namespace

int runOnImageDrive(std::string_view logo_dir, const std::function<int()>& rotate) {
  const char drive = DosDrives::fromEnvironment().currentDrive();
  const std::string key = std::string("DOSDRIVE_") + drive;
  const char* value = std::getenv(key.c_str());
  struct stat st {};
  if (!value || stat(value, &st) != 0 || !S_ISREG(st.st_mode)) return rotate();
  try {
    const std::string setting = key + "_PARTITION";
    DiskImage image(value, parsePartitionSetting(std::getenv(setting.c_str()), setting));
    Staging staging(image.volume(), runFiles(logo_dir, drive), kArchiveIndex);
    // The children (the interpreter, the archive tools) read the drive from here too.
    setenv(key.c_str(), staging.drive().c_str(), 1);
    const int status = rotate();
    image.writeBack(staging.changes());
    return status;
  } catch (const ImageError& error) {
    std::fprintf(stderr, "rotela: %s\n", error.what());
    return kImageFailureStatus;
  }
}

}  // namespace rotela::image
