// DOS drives on host folders: which folder plays which drive, and where a DOS
// path leads inside it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "posix/file_descriptor.h"

namespace rotela::dos {

/// Where a DOS name leads on the host.
struct HostName {
  enum class Kind { file, null_device, console };
  Kind kind = Kind::file;
  /// The host path (UTF-8) for a file or folder; empty for a device.
  std::string path;
  /// Whether an entry of that name is there (matched without regard to case).
  bool exists = false;
  bool is_directory = false;
  /// Whether the entry is a symbolic link (`exists` and `is_directory` then
  /// tell of where it leads, if that lies inside the drive).
  bool is_link = false;

  /// The drive's folder, and the path below it ('/'-separated host names) from
  /// which every open of this name starts, so that nothing leads out.
  std::shared_ptr<const posix::FileDescriptor> root;
  std::string relative;
  /// The folder that holds the entry, already opened beneath the root, and the
  /// entry's name in it: where a new file is made or an old one replaced.
  std::shared_ptr<const posix::FileDescriptor> folder;
  std::string entry;
};

/// A drive played, for one run, by another folder than its DOSDRIVE_x names:
/// the folder staged out of an image drive, say.
struct DriveOverride {
  char drive = 'C';
  std::string folder;
};
using DriveOverrides = std::vector<DriveOverride>;

/// The setting that names `drive`'s folder: "DOSDRIVE_C".
[[nodiscard]] std::string driveSetting(char drive);

/// `overrides` as environment entries for a child ("DOSDRIVE_C=folder"), so
/// that the programs a run starts see the drives as the run does.
[[nodiscard]] std::vector<std::string> driveEnvironment(const DriveOverrides& overrides);

/// The drive letters with their folders, and the current drive.
class DosDrives {
 public:
  /// The drives as the environment gives them: `DOSDRIVE` names the current
  /// drive (C when unset), `DOSDRIVE_A` to `DOSDRIVE_Z` their folders (each of
  /// `overrides` in place of its drive's), and the working directory plays the
  /// current drive's root when it has none.
  [[nodiscard]] static DosDrives fromEnvironment(const DriveOverrides& overrides = {});

  /// `folders` holds a host folder (or nothing) for each letter A to Z.
  DosDrives(char current_drive, std::array<std::optional<std::string>, 26> folders,
            std::string working_directory);

  /// Resolves a DOS path once, keeping the folders it opened ("\windows\win.com", "C:LOGOS\",
  /// "temp.$$$") below its drive's folder: "X:" picks the drive, "\" starts at its root, "." and
  /// ".." apply, and each name matches its host entry exactly, else without regard to case (the
  /// first in byte order). A name that matches nothing comes back in upper case, as a new file
  /// would be named. NUL and CON, with any extension, are the devices. Raises
  /// device_unavailable for a drive without a folder, path_not_found for a missing folder on the
  /// way or a path that would leave the drive, path_file_access_error for a folder on the way that
  /// is a link leading out of the drive, bad_file_name for a name the host cannot take.
  [[nodiscard]] HostName resolve(std::string_view dos_path) const;

  /// Whether the ".." of `dos_path` climb above its drive's root, counted from
  /// the drive's current directory for a relative path: the one refusal of
  /// `resolve` (path_not_found) that is about where a path leads, not what is there.
  [[nodiscard]] bool leavesDrive(std::string_view dos_path) const;

  [[nodiscard]] char currentDrive() const { return current_drive_; }

  /// The host folder of `drive`; raises device_unavailable when it has none.
  [[nodiscard]] std::string driveFolder(char drive) const;

  /// The folder of `drive`, open for reading; raises device_unavailable when it has none. Opened
  /// once and shared by every name resolved on it.
  [[nodiscard]] std::shared_ptr<const posix::FileDescriptor> driveRoot(char drive) const;

 private:
  // Takes a leading "X:" off `dos_path` and gives its drive, else the current one.
  char takeDrive(std::string_view& dos_path) const;

  // The current directory of the drive whose folder is `root`, as host names
  // below it: the working directory when it lies inside, else the root.
  [[nodiscard]] std::vector<std::string> currentDirectory(const std::string& root) const;

  // The walks of `resolve` read and keep the matches below.
  friend class PathWalk;

  char current_drive_ = 'C';
  std::array<std::optional<std::string>, 26> folders_;
  std::string working_directory_;
  mutable std::array<std::shared_ptr<const posix::FileDescriptor>, 26> roots_;
  // Host entries that names matched, keyed by drive root, folder and name.
  mutable std::unordered_map<std::string, std::string> matches_;
  // The entries of folders listed for a case-blind match, keyed the same way.
  mutable std::unordered_map<std::string, std::vector<std::string>> listings_;
};

/// The entry of host folder `folder` that `name` (UTF-8) names: the exact name
/// when `accept` takes its path, else the first entry in byte order that matches
/// without regard to the case of a to z and that `accept` takes. Without
/// `accept`, any entry that is there.
[[nodiscard]] std::optional<std::string> matchFolderEntry(
    const std::string& folder, const std::string& name,
    const std::function<bool(const std::string& path)>& accept = {});

/// The components of a DOS path, split at "\" and "/", without empty ones.
[[nodiscard]] std::vector<std::string_view> splitDosPath(std::string_view path);
[[nodiscard]] inline bool isDosSeparator(char c) { return c == '\\' || c == '/'; }

/// The entry of `entries` that `name` names: the exact one, else the first in
/// byte order that matches without regard to the case of a to z.
[[nodiscard]] std::optional<std::string> matchIn(const std::vector<std::string>& entries,
                                                 const std::string& name);

/// The host file `host_path` as a resolved name whose drive is the folder that
/// holds it: for callers that are given a host path, not a DOS one. A link there
/// is opened where it leads, inside that folder or not; a new file replaces the
/// link itself. Raises path_not_found when that folder cannot be opened.
[[nodiscard]] HostName hostFileName(const std::string& host_path);

/// Whether a file name is one of DOS's device names (CON, NUL, AUX, PRN, COM1
/// to COM4, LPT1 to LPT3, CLOCK$), with any extension: names that DOS never
/// takes as a file's, whether or not this layer plays that device.
[[nodiscard]] bool isDosDeviceName(std::string_view name);

/// Whether a file name names a DOS device (`NUL`, `CON`), with any extension
/// or with a colon after it (`NUL:`).
[[nodiscard]] std::optional<HostName::Kind> deviceName(std::string_view name);

}  // namespace rotela::dos
