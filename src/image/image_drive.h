// A drive that is a FAT disk image: each run works on a private folder staged
// from the image, and what it changed goes back into the image in place,
// under a rollback journal, only once it is checked.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "dos/dos_drives.h"

namespace rotela::image {

/// The exit status when an image drive is refused or cannot be written back.
inline constexpr int kImageFailureStatus = 1;

/// Asked by a run on an image drive before it first shows, sounds or asks
/// anything, and once it has ended: waits for the image's check, which runs
/// beside the run until then. True when the image is clean. False when it is
/// not: the run then shows nothing more and ends as soon as it can, and the
/// image is refused once it has. Raises nothing.
using BeforeShown = std::function<bool()>;

/// When the current drive's DOSDRIVE_x names a regular file, takes it as a
/// disk image: waits up to `lock_wait` for other runs on it, refuses one that
/// cannot be used, stages the files that a run with `logo_dir` can touch,
/// runs `rotate` with the drives that play them (the image's letter, and a
/// logo drive whose archive is copied, on their staged folders: for this
/// program's DosDrives and, as environment entries, its children) and writes
/// back what it changed. Otherwise just runs `rotate` with no overrides. The
/// run's own notes on standard error wait for its BeforeShown as well.
/// Messages go to standard error; gives the exit status. With
/// kImageFailureStatus, `refused` (when given) tells whether the image itself
/// was refused (in use, unusable, not clean), or else what the run changed
/// could not be written back.
[[nodiscard]] int runOnImageDrive(
    std::string_view logo_dir, std::chrono::milliseconds lock_wait,
    const std::function<int(const dos::DriveOverrides&, const BeforeShown&)>& rotate,
    bool* refused = nullptr);

/// The same for a program that only reads the drive (`program` names it in
/// messages): the files are staged from the image, which is neither checked
/// for use by others nor changed.
[[nodiscard]] int readFromImageDrive(std::string_view logo_dir, std::string_view program,
                                     const std::function<int(const dos::DriveOverrides&)>& read);

}  // namespace rotela::image
