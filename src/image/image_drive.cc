#include "image/image_drive.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "dos/dos_drives.h"
#include "dos/tool_top.h"
#include "image/disk_image.h"
#include "image/other_drive.h"
#include "image/staging.h"
#include "posix/files.h"
#include "posix/note.h"
#include "posix/refusal.h"

namespace rotela::image {
namespace {

using ImageRun = std::function<int(const dos::DriveOverrides&, const BeforeShown&)>;

// A reader waits as long as a run would by default.
constexpr std::chrono::milliseconds kReadLockWait = std::chrono::seconds(60);

// The image that plays the current drive, with its DOSDRIVE_x; none when
// that names no regular file.
struct DriveImage {
  char drive = 'C';
  std::string key;
  const char* path = nullptr;
};

std::optional<DriveImage> currentDriveImage() {
  DriveImage image;
  image.drive = dos::DosDrives::fromEnvironment().currentDrive();
  image.key = dos::driveSetting(image.drive);
  image.path = std::getenv(image.key.c_str());
  struct stat st {};
  if (!image.path || !posix::statAt(AT_FDCWD, image.path, st, true) || !S_ISREG(st.st_mode))
    return std::nullopt;
  return image;
}

// Runs `run`, keeping what it raises in `raised`: that is the caller's to
// say, once the staging is gone, not a refusal of the image.
int runAside(const ImageRun& run, const dos::DriveOverrides& drives, const BeforeShown& shown,
             std::exception_ptr& raised) {
  try {
    return run(drives, shown);
  } catch (...) {
    raised = std::current_exception();
    return kImageFailureStatus;
  }
}

// The run goes on beside the image's first check, on its private copies:
// what it first shows waits here for the verdict, and the staging's notes
// come before it, as ever. An image found not clean shows nothing of the run.
class ShownOnceChecked {
 public:
  ShownOnceChecked(DiskImage& image, const Staging& staging, std::string_view program, bool& clean)
      : image_(image), staging_(staging), program_(program), clean_(clean) {}

  bool operator()() {
    if (state_ != State::waiting) return state_ == State::clean;
    state_ = State::refused;
    try {
      image_.awaitCheck();
      state_ = State::clean;
      clean_ = true;
      Staging::removeLeftFolders(program_);
      for (const std::string& note : staging_.notes()) posix::note(program_, note);
    } catch (...) {
      state_ = State::refused;
      refusal_ = std::current_exception();
    }
    return state_ == State::clean;
  }

  /// Whether the verdict was asked for already.
  [[nodiscard]] bool asked() const { return state_ != State::waiting; }

  /// The verdict, waited for when nothing asked yet; raises what refused the image.
  void verdict() {
    if (!(*this)()) std::rethrow_exception(refusal_);
  }

 private:
  enum class State { waiting, clean, refused };
  DiskImage& image_;
  const Staging& staging_;
  std::string_view program_;
  bool& clean_;
  State state_ = State::waiting;
  std::exception_ptr refusal_;
};

int onImageDrive(std::string_view logo_dir, std::string_view program, DiskImage::Use use,
                 std::chrono::milliseconds lock_wait, const ImageRun& run, bool* refused) {
  const std::optional<DriveImage> found = currentDriveImage();
  if (!found) return run({}, [] { return true; });
  const dos::ToolVoice voice{.program = program, .speech = dos::Speech::note};
  std::exception_ptr raised;
  bool clean = false;
  try {
    const std::string setting = found->key + "_PARTITION";
    DiskImage image(found->path, parsePartitionSetting(std::getenv(setting.c_str()), setting), use,
                    lock_wait, program);
    const std::string path = found->path;
    const RunFiles files = runFiles(logo_dir, found->drive);
    std::optional<Staging> staging;
    // Logos on another drive: the run changes a copy, put in place after the image.
    std::optional<OtherDriveArchive> other;
    try {
      image.fetch(files);
      staging.emplace(image.volume(), files, path.substr(path.rfind('/') + 1), program);
      if (use == DiskImage::Use::rotate) other.emplace(logo_dir, found->drive, staging->folder());
    } catch (...) {
      image.awaitCheck();  // an image found not clean is refused first, as ever
      throw;
    }
    ShownOnceChecked checked(image, *staging, program, clean);
    const BeforeShown shown = std::ref(checked);
    dos::DriveOverrides drives = {{found->drive, staging->drive()}};
    if (other && other->drive()) drives.push_back(*other->drive());
    int status = 0;
    {
      const posix::NotesGate notes(shown);
      status = runAside(run, drives, shown, raised);
    }
    // An image found not clean is refused before what the run raised, and
    // one found so while it ran is refused at once.
    if (raised || checked.asked()) checked.verdict();
    if (!raised) {
      if (use == DiskImage::Use::rotate) {
        // The verdict may still be on its way: it is needed before the image changes.
        image.writeBack(staging->changes(), [&] { checked.verdict(); });
        other->putBack();
      }
      return status;
    }
  } catch (const posix::Refusal& error) {
    if (refused) *refused = !clean;
    (void)dos::tellRefusal(voice, error);
    return kImageFailureStatus;
  } catch (const std::filesystem::filesystem_error& error) {
    if (refused) *refused = !clean;
    // The private folder's own copies failed (a full or unusable temporary folder).
    (void)dos::tellRefusal(
        voice, posix::Refusal(std::string("cannot keep the image's files in a "
                                          "private folder (") +
                              error.what() + "); " + found->path + " is left as it was"));
    return kImageFailureStatus;
  }
  std::rethrow_exception(raised);
}

}  // namespace

int runOnImageDrive(std::string_view logo_dir, std::chrono::milliseconds lock_wait,
                    const ImageRun& rotate, bool* refused) {
  return onImageDrive(logo_dir, "rotela", DiskImage::Use::rotate, lock_wait, rotate, refused);
}

int readFromImageDrive(std::string_view logo_dir, std::string_view program,
                       const std::function<int(const dos::DriveOverrides&)>& read) {
  // Nothing is checked: the staging's notes come first, as the run begins.
  return onImageDrive(
      logo_dir, program, DiskImage::Use::read, kReadLockWait,
      [&](const dos::DriveOverrides& drives, const BeforeShown& shown) {
        (void)shown();
        return read(drives);
      },
      nullptr);
}

}  // namespace rotela::image
