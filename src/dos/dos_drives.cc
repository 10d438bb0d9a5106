/*
 * Maps DOS drive letters to host folders and DOS paths to host entries. Drive folders come from
 * the environment or from overrides and are made canonical once, at construction, so that later
 * code can compare them as plain strings. Resolving is left to PathWalk, which shares the matches
 * and listings kept in DosDrives. These and the opened roots are caches changed from const
 * methods, so calls from several threads on one object need outside locking.
 */
#include "dos/dos_drives.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/path_walk.h"
#include "dos/text.h"
#include "posix/beneath.h"
#include "posix/files.h"
#include "posix/note.h"
#include "posix/process_info.h"

namespace rotela::dos {
namespace {

std::string canonical(const std::string& folder) {
  const std::string real = posix::realPath(folder);
  return real.empty() ? folder : real;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return posix::statAt(AT_FDCWD, path.c_str(), st, true) && S_ISDIR(st.st_mode);
}

}  // namespace

// The loop runs one step past the end so that the end closes the last part as a separator would.
// The views point into the text behind `path`, which must outlive them.
std::vector<std::string_view> splitDosPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isDosSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::optional<std::string> matchFolderEntry(const std::string& folder, const std::string& name,
                                            const std::function<bool(const std::string&)>& accept) {
  const auto taken = [&](const std::string& entry) {
    const std::string path = folder.ends_with('/') ? folder + entry : folder + "/" + entry;
    if (accept) return accept(path);
    struct stat st {};
    return posix::statAt(AT_FDCWD, path.c_str(), st);
  };
  if (taken(name)) return name;
  // The first entry in byte order that matches without regard to case and is taken.
  std::optional<std::string> best;
  for (const std::string& candidate :
       posix::folderEntries(AT_FDCWD, folder.c_str()).value_or(std::vector<std::string>{})) {
    if (!sameIgnoringCase(candidate, name) || (best && candidate >= *best) || !taken(candidate))
      continue;
    best = candidate;
  }
  return best;
}

// An exact entry wins even after a case-blind match was kept, so the order of `entries` does not
// change the result.
std::optional<std::string> matchIn(const std::vector<std::string>& entries,
                                   const std::string& name) {
  std::optional<std::string> best;
  for (const std::string& entry : entries) {
    if (entry == name) return entry;
    if (sameIgnoringCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  return best;
}

HostName hostFileName(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  // The slash stays on the folder, so that "/f.txt" is looked up in "/" and not in an empty path.
  const std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  HostName name;
  name.path = host_path;
  name.entry = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  name.relative = name.entry;
  const int fd = posix::openFolderHandle(AT_FDCWD, folder.c_str());
  if (fd < 0) raiseFailure(ErrorCode::path_not_found);
  name.root = name.folder = std::make_shared<const posix::FileDescriptor>(fd);
  struct stat st {};
  if (!name.entry.empty() && posix::statAt(fd, name.entry.c_str(), st)) {
    name.exists = true;
    name.is_directory = S_ISDIR(st.st_mode);
    name.is_link = S_ISLNK(st.st_mode);
  } else if (name.entry.empty()) {
    // A path that ends in a slash names the folder just opened, so it needs no lookup.
    name.exists = name.is_directory = true;
  }
  // A host path was given by the user, who may name a file through a link to
  // anywhere: opens start where the link leads (a new file still replaces the link).
  if (name.is_link) {
    // `folder` and `entry` stay with the link while `root` and `relative` move. For a link a/cur
    // that leads to /data/x.txt, `root` becomes /data and `relative` x.txt. When the target's
    // folder cannot be found or opened, both keep naming the link.
    const std::string real = posix::realPath(host_path);
    const std::size_t cut = real.rfind('/');
    const int target_folder =
        cut == std::string::npos
            ? -1
            : posix::openFolderHandle(AT_FDCWD, cut == 0 ? "/" : real.substr(0, cut).c_str());
    if (target_folder >= 0) {
      name.root = std::make_shared<const posix::FileDescriptor>(target_folder);
      name.relative = real.substr(cut + 1);
      name.is_directory = isDirectory(real);
    }
  }
  return name;
}

bool isDosDeviceName(std::string_view name) {
  static constexpr std::string_view kDevices[] = {"CON",  "NUL",  "AUX",  "PRN",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  const std::string_view base = trimEnd(name.substr(0, name.find('.')));
  for (std::string_view device : kDevices) {
    if (sameIgnoringCase(base, device)) return true;
  }
  return false;
}

// The cut is at the first dot, so "con.tar.gz" is the console. Other names that isDosDeviceName
// knows, such as PRN, give nothing here.
std::optional<HostName::Kind> deviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  if (base.ends_with(':')) base.remove_suffix(1);  // "NUL:" is the device too
  if (sameIgnoringCase(base, "NUL")) return HostName::Kind::null_device;
  if (sameIgnoringCase(base, "CON")) return HostName::Kind::console;
  return std::nullopt;
}

std::string driveSetting(char drive) { return std::string("DOSDRIVE_") + drive; }

std::vector<std::string> driveEnvironment(const DriveOverrides& overrides) {
  std::vector<std::string> entries;
  for (const DriveOverride& given : overrides) {
    entries.push_back(driveSetting(given.drive) + "=" + given.folder);
  }
  return entries;
}

DosDrives DosDrives::fromEnvironment(const DriveOverrides& overrides) {
  char current = 'C';
  if (const char* letter = std::getenv("DOSDRIVE"); letter && *letter) {
    const char upper = upperCase(std::string_view(letter, 1))[0];
    if (upper >= 'A' && upper <= 'Z') current = upper;
  }
  std::array<std::optional<std::string>, 26> folders;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string key = driveSetting(drive);
    if (const char* folder = std::getenv(key.c_str()); folder && *folder) {
      folders[drive - 'A'] = folder;
    }
  }
  // Overrides come last and so replace the environment's folder; of two for one drive the later
  // counts. The letter must be a capital A to Z, since it indexes the array.
  for (const DriveOverride& given : overrides) folders[given.drive - 'A'] = given.folder;
  const std::string working = posix::workingDirectory();
  if (working.empty() && !folders[current - 'A']) {
    // The drive stays without a folder (68), never the host's "/".
    const std::string reason = std::strerror(errno);
    posix::note(posix::programName(), "the working directory cannot be read (" + reason +
                                          "), and it is drive " + current +
                                          ":'s folder; set DOSDRIVE_" + current);
  }
  return DosDrives(current, std::move(folders), std::move(working));
}

// Folders and working directory are both made canonical so that the prefix test in
// currentDirectory holds when either was given through a link.
DosDrives::DosDrives(char current_drive, std::array<std::optional<std::string>, 26> folders,
                     std::string working_directory)
    : current_drive_(current_drive),
      folders_(std::move(folders)),
      working_directory_(working_directory.empty() ? "" : canonical(working_directory)) {
  for (auto& folder : folders_) {
    if (folder) folder = canonical(*folder);
  }
}

std::string DosDrives::driveFolder(char drive) const {
  const auto& folder = folders_[drive - 'A'];
  if (folder) {
    // Once driveRoot holds the folder open, the check is skipped: the descriptor stays valid even
    // if the folder is renamed.
    if (!roots_[drive - 'A'] && !isDirectory(*folder)) raiseFailure(ErrorCode::device_unavailable);
    return *folder;
  }
  if (drive == current_drive_ && !working_directory_.empty()) return working_directory_;
  raiseFailure(ErrorCode::device_unavailable);
}

std::shared_ptr<const posix::FileDescriptor> DosDrives::driveRoot(char drive) const {
  // A reference into the cache, so the assignment below keeps the descriptor. A failed open leaves
  // the slot empty, and the next call tries again.
  std::shared_ptr<const posix::FileDescriptor>& root = roots_[drive - 'A'];
  if (root) return root;
  const std::string folder = driveFolder(drive);
  const int fd = posix::openAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) raiseFailure(ErrorCode::device_unavailable);
  root = std::make_shared<const posix::FileDescriptor>(fd);
  return root;
}

std::vector<std::string> DosDrives::currentDirectory(const std::string& root) const {
  if (working_directory_.empty() || working_directory_ == root) return {};
  // The closing slash keeps siblings out: with root /dos/c, /dos/c2 is not inside, while
  // /dos/c/GAMES/X gives GAMES and X.
  const std::string prefix = root.back() == '/' ? root : root + '/';
  if (working_directory_.compare(0, prefix.size(), prefix) != 0) return {};
  std::vector<std::string> names;
  for (std::string_view part :
       splitDosPath(std::string_view(working_directory_).substr(prefix.size()))) {
    names.emplace_back(part);
  }
  return names;
}

// "c:logos" gives C and leaves "logos"; "1:x" raises bad_file_name. Without a colon in second
// place the path is untouched.
char DosDrives::takeDrive(std::string_view& dos_path) const {
  if (dos_path.size() < 2 || dos_path[1] != ':') return current_drive_;
  const char upper = upperCase(dos_path.substr(0, 1))[0];
  if (upper < 'A' || upper > 'Z') raiseFailure(ErrorCode::bad_file_name);
  dos_path.remove_prefix(2);
  return upper;
}

// Counts depth from the names alone, without looking them up. With GAMES as current directory,
// "..\..\X" goes from 1 to 0 and then above the root: true. "\A\..\B" goes 1, 0, 1: false. It can
// still raise, as takeDrive and driveFolder do.
bool DosDrives::leavesDrive(std::string_view dos_path) const {
  const char drive = takeDrive(dos_path);
  std::size_t depth = 0;
  if (dos_path.empty() || !isDosSeparator(dos_path.front())) {
    depth = currentDirectory(driveFolder(drive)).size();
  }
  for (std::string_view part : splitDosPath(dos_path)) {
    if (part == ".") continue;
    if (part != "..") {
      ++depth;
    } else if (depth == 0) {
      return true;
    } else {
      --depth;
    }
  }
  return false;
}

HostName DosDrives::resolve(std::string_view dos_path) const {
  PathWalk first(*this, true);
  try {
    if (std::optional<HostName> name = first.walk(dos_path)) return *name;
  } catch (const Failure&) {
    // A failure met without kept matches does not come from stale ones, so a second walk has
    // nothing to correct.
    if (!first.usedMatches()) throw;
  }
  // A name that matched before is gone or changed: look again. Without the
  // kept matches the walk always gives a name, found or not.
  matches_.clear();
  listings_.clear();
  return *PathWalk(*this, false).walk(dos_path);
}

}  // namespace rotela::dos
