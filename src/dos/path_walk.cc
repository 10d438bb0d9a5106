/*
 * Resolves a DOS path to a host entry by matching its components, case-blind if need be, against
 * the folder reached so far. The matched names gather in names_, from which the relative path, the
 * host path and the cache keys are built, while folderOf opens the folder they give beneath the
 * drive's root. Matches and listings are kept in the DosDrives object and so outlast the walk; an
 * answer taken from them may be stale, which used_matches_ records for the caller. An object
 * serves one walk, since names_ and name_ are not cleared at its start.
 */
#include "dos/path_walk.h"

#include <cerrno>
#include <climits>

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/text.h"
#include "posix/beneath.h"
#include "posix/files.h"

namespace rotela::dos {
namespace {

std::string joinRelative(const std::vector<std::string>& names) {
  std::string relative;
  for (const std::string& name : names) {
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  return relative;
}

// A root that already ends in a slash gets no second one: "/" and "LOGOS" give "/LOGOS".
std::string joinHost(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  for (const std::string& name : names) {
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
  }
  return path;
}

// A NUL would cut the name short in the host calls, and it divides folder from name in the match
// keys. A wildcard is refused here, not taken as a literal character.
void checkHostName(std::string_view name) {
  for (char c : name) {
    if (c == '\0' || c == '*' || c == '?') raiseFailure(ErrorCode::bad_file_name);
  }
  if (name.size() > NAME_MAX) raiseFailure(ErrorCode::bad_file_name);
}

// Whether a failed look at a name says only that nothing has that name.
bool isAbsence(int error) { return error == ENOENT || error == ENOTDIR; }

// The code for a folder on the way that cannot be opened beneath the root.
[[noreturn]] void raiseFolderFailure(int error) {
  raiseFailure(error == EXDEV || error == ELOOP || error == EACCES
                   ? ErrorCode::path_file_access_error
                   : ErrorCode::path_not_found);
}

}  // namespace

PathWalk::PathWalk(const DosDrives& drives, bool use_matches)
    : drives_(drives), use_matches_(use_matches) {}

std::optional<HostName> PathWalk::walk(std::string_view dos_path) {
  drive_ = drives_.takeDrive(dos_path);
  const std::vector<std::string_view> parts = splitDosPath(dos_path);
  // Devices come before the folders are looked at, so a device name at the end is found even when
  // the folders before it are missing.
  if (!parts.empty()) {
    if (const auto device = deviceName(parts.back())) {
      HostName name;
      name.kind = *device;
      name.exists = true;
      return name;
    }
  }
  name_.root = drives_.driveRoot(drive_);
  root_path_ = drives_.driveFolder(drive_);
  if (dos_path.empty() || !isDosSeparator(dos_path.front())) {
    names_ = drives_.currentDirectory(root_path_);
  }
  std::optional<std::string> last_entry;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    last_entry.reset();
    if (part == ".") continue;
    // This works on the names, not the host: after a link it leads back to the folder that holds
    // the link. At the drive's root it is refused.
    if (part == "..") {
      if (names_.empty()) raiseFailure(ErrorCode::path_not_found);
      names_.pop_back();
      continue;
    }
    checkHostName(part);
    const std::optional<std::string> entry = match(cp437ToUtf8(part));
    const bool last = i + 1 == parts.size();
    if (!entry && !last) raiseFailure(ErrorCode::path_not_found);
    if (!entry) return newEntry(part);
    names_.push_back(*entry);
    if (last) last_entry = *entry;
  }
  if (!last_entry) {
    // The path names a folder ("\", "..", "LOGOS\."): that folder itself.
    name_.relative = joinRelative(names_);
    name_.path = joinHost(root_path_, names_);
    name_.folder = folderOf(names_);
    name_.exists = true;
    name_.is_directory = true;
    return name_;
  }
  return existingEntry(*last_entry);
}

std::shared_ptr<const posix::FileDescriptor> PathWalk::folderOf(
    const std::vector<std::string>& wanted) {
  // Only the last folder opened is kept. For "A\B\C.TXT" looked up afresh, lookUp opens A/B to
  // find C.TXT, and existingEntry gets the same descriptor again.
  if (opened_ && opened_names_ == wanted) return opened_;
  if (wanted.empty()) {
    opened_ = name_.root;
  } else {
    const int fd = posix::openBeneath(name_.root->get(), joinRelative(wanted),
                                      posix::kHandleFlags | O_DIRECTORY);
    if (fd < 0) raiseFolderFailure(errno);
    opened_ = std::make_shared<const posix::FileDescriptor>(fd);
  }
  opened_names_ = wanted;
  return opened_;
}

// The drive letter keeps equal paths on two drives apart: LOGOS on C gives "CLOGOS".
std::string PathWalk::folderKey() const { return std::string(1, drive_) + joinRelative(names_); }

// A name matched once in this process is taken again without a look at its
// folder: the open beneath the root, or the look at the entry, checks it.
std::optional<std::string> PathWalk::match(const std::string& wanted) {
  std::optional<std::string> entry = remembered(wanted);
  if (!entry) entry = lookUp(wanted);
  if (entry) drives_.matches_.emplace(folderKey() + '\0' + wanted, *entry);
  return entry;
}

std::optional<std::string> PathWalk::remembered(const std::string& wanted) {
  if (!use_matches_) return std::nullopt;
  if (const auto known = drives_.matches_.find(folderKey() + '\0' + wanted);
      known != drives_.matches_.end()) {
    used_matches_ = true;
    return known->second;
  }
  // A folder listed once answers the case-blind look-ups after it; a name it
  // lacks may have come since, so the folder itself is asked then.
  if (const auto listed = drives_.listings_.find(folderKey()); listed != drives_.listings_.end()) {
    std::optional<std::string> entry = matchIn(listed->second, wanted);
    used_matches_ |= entry.has_value();
    return entry;
  }
  return std::nullopt;
}

std::optional<std::string> PathWalk::lookUp(const std::string& wanted) {
  const int folder = folderOf(names_)->get();
  struct stat st {};
  // The exact spelling is tried first: it spares the listing, and wins over an entry that differs
  // only in case.
  if (posix::statAt(folder, wanted.c_str(), st)) return wanted;
  if (!isAbsence(errno)) raiseHostFailure("fstatat", folder, wanted);
  std::vector<std::string> entries;
  try {
    entries = posix::listFolder(folder);
  } catch (const posix::SystemError& error) {
    raiseHostFailure(error, ErrorCode::path_not_found);
  }
  std::vector<std::string>& listing = drives_.listings_[folderKey()];
  listing = std::move(entries);
  return matchIn(listing, wanted);
}

HostName PathWalk::newEntry(std::string_view part) {
  // The parent is opened before the new name joins names_, since folderOf opens the whole list it
  // is given as a folder.
  name_.folder = folderOf(names_);
  name_.entry = cp437ToUtf8(upperCase(part));
  names_.push_back(name_.entry);
  name_.relative = joinRelative(names_);
  name_.path = joinHost(root_path_, names_);
  return name_;
}

std::optional<HostName> PathWalk::existingEntry(const std::string& entry) {
  name_.relative = joinRelative(names_);
  name_.path = joinHost(root_path_, names_);
  name_.entry = entry;
  name_.folder = folderOf({names_.begin(), names_.end() - 1});
  struct stat st {};
  if (!posix::statAt(name_.folder->get(), name_.entry.c_str(), st)) {
    if (!isAbsence(errno)) raiseHostFailure("fstatat", name_.folder->get(), name_.entry);
    // A kept match may have outlived its entry, so the caller is to walk again; after fresh
    // matches the entry went only just now, and the name is returned without setting exists.
    if (used_matches_) return std::nullopt;
    return name_;
  }
  name_.exists = true;
  name_.is_directory = S_ISDIR(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    // Where the link leads: there only if that lies inside the drive.
    name_.is_link = true;
    const int fd = posix::openBeneath(name_.root->get(), name_.relative, posix::kHandleFlags);
    if (fd < 0) {
      // A link with no target counts as missing. One that leads out of the drive fails with EXDEV
      // and still exists, so openExisting answers path_file_access_error, not file_not_found.
      name_.exists = errno != ENOENT;
      name_.is_directory = false;
      return name_;
    }
    const posix::FileDescriptor target(fd);
    name_.is_directory = posix::statOf(target.get(), st) && S_ISDIR(st.st_mode);
  }
  return name_;
}

}  // namespace rotela::dos
