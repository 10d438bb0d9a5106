#include "dos/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/text.h"
#include "posix/beneath.h"
#include "posix/process_info.h"

namespace rotela {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string canonical(const std::string& folder) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : folder;
}

std::string joinHost(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  for (const std::string& name : names) {
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
  }
  return path;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void checkHostName(std::string_view name) {
  for (char c : name) {
    if (c == '\0' || c == '*' || c == '?') raiseFailure(ErrorCode::bad_file_name);
  }
  if (name.size() > NAME_MAX) raiseFailure(ErrorCode::bad_file_name);
}

}  // namespace

namespace {

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The first entry in byte order of `dir` that matches `name` without regard
// to case and that `taken` accepts.
std::optional<std::string> firstCaseBlind(DIR* dir, const std::string& name,
                                          const std::function<bool(const std::string&)>& taken) {
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir)) {
    const std::string candidate = entry->d_name;
    if (!sameIgnoringCase(candidate, name) || (best && candidate >= *best) || !taken(candidate))
      continue;
    best = candidate;
  }
  return best;
}

}  // namespace

std::optional<std::string> matchFolderEntry(const std::string& folder, const std::string& name,
                                            const std::function<bool(const std::string&)>& accept) {
  const auto taken = [&](const std::string& entry) {
    const std::string path = joinHost(folder, {entry});
    if (accept) return accept(path);
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  };
  if (taken(name)) return name;
  std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  return firstCaseBlind(dir.get(), name, taken);
}

std::vector<std::string> listFolder(int folder) {
  std::vector<std::string> entries;
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return entries;
  std::unique_ptr<DIR, CloseDir> dir(fdopendir(listing));
  if (!dir) {
    close(listing);
    return entries;
  }
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name);
  }
  return entries;
}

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
  const std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  HostName name;
  name.path = host_path;
  name.entry = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  name.relative = name.entry;
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raiseFailure(ErrorCode::path_not_found);
  name.root = name.folder = std::make_shared<const FileDescriptor>(fd);
  struct stat st {};
  if (!name.entry.empty() && fstatat(fd, name.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    name.exists = true;
    name.is_directory = S_ISDIR(st.st_mode);
    name.is_link = S_ISLNK(st.st_mode);
  } else if (name.entry.empty()) {
    name.exists = name.is_directory = true;
  }
  // A host path was given by the user, who may name a file through a link to
  // anywhere: opens start where the link leads (a new file still replaces the link).
  if (name.is_link) {
    std::unique_ptr<char, decltype(&std::free)> target(realpath(host_path.c_str(), nullptr),
                                                       &std::free);
    const std::string real = target ? target.get() : "";
    const std::size_t cut = real.rfind('/');
    const int target_folder =
        cut == std::string::npos
            ? -1
            : open(cut == 0 ? "/" : real.substr(0, cut).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (target_folder >= 0) {
      name.root = std::make_shared<const FileDescriptor>(target_folder);
      name.relative = real.substr(cut + 1);
      name.is_directory = stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

std::optional<HostName::Kind> deviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  if (base.ends_with(':')) base.remove_suffix(1);  // "NUL:" is the device too
  if (sameIgnoringCase(base, "NUL")) return HostName::Kind::null_device;
  if (sameIgnoringCase(base, "CON")) return HostName::Kind::console;
  return std::nullopt;
}

DosDrives DosDrives::fromEnvironment() {
  char current = 'C';
  if (const char* letter = std::getenv("DOSDRIVE"); letter && *letter) {
    const char upper = upperCase(std::string_view(letter, 1))[0];
    if (upper >= 'A' && upper <= 'Z') current = upper;
  }
  std::array<std::optional<std::string>, 26> folders;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string key = std::string("DOSDRIVE_") + drive;
    if (const char* folder = std::getenv(key.c_str()); folder && *folder) {
      folders[drive - 'A'] = folder;
    }
  }
  std::string working;
  if (char buffer[PATH_MAX]; getcwd(buffer, sizeof buffer)) {
    working = buffer;
  } else if (!folders[current - 'A']) {
    // The drive stays without a folder (68), never the host's "/".
    std::fprintf(stderr,
                 "%s: the working directory cannot be read (%s), and it is drive %c:'s "
                 "folder; set DOSDRIVE_%c\n",
                 std::string(posix::programName()).c_str(), std::strerror(errno), current, current);
  }
  return DosDrives(current, std::move(folders), std::move(working));
}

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
    if (!roots_[drive - 'A'] && !isDirectory(*folder)) raiseFailure(ErrorCode::device_unavailable);
    return *folder;
  }
  if (drive == current_drive_ && !working_directory_.empty()) return working_directory_;
  raiseFailure(ErrorCode::device_unavailable);
}

std::shared_ptr<const FileDescriptor> DosDrives::driveRoot(char drive) const {
  std::shared_ptr<const FileDescriptor>& root = roots_[drive - 'A'];
  if (root) return root;
  const std::string folder = driveFolder(drive);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) raiseFailure(ErrorCode::device_unavailable);
  root = std::make_shared<const FileDescriptor>(fd);
  return root;
}

std::vector<std::string> DosDrives::currentDirectory(const std::string& root) const {
  if (working_directory_.empty() || working_directory_ == root) return {};
  const std::string prefix = root.back() == '/' ? root : root + '/';
  if (working_directory_.compare(0, prefix.size(), prefix) != 0) return {};
  std::vector<std::string> names;
  for (std::string_view part :
       splitComponents(std::string_view(working_directory_).substr(prefix.size()))) {
    names.emplace_back(part);
  }
  return names;
}

char DosDrives::takeDrive(std::string_view& dos_path) const {
  if (dos_path.size() < 2 || dos_path[1] != ':') return current_drive_;
  const char upper = upperCase(dos_path.substr(0, 1))[0];
  if (upper < 'A' || upper > 'Z') raiseFailure(ErrorCode::bad_file_name);
  dos_path.remove_prefix(2);
  return upper;
}

bool DosDrives::leavesDrive(std::string_view dos_path) const {
  const char drive = takeDrive(dos_path);
  std::size_t depth = 0;
  if (dos_path.empty() || !isSeparator(dos_path.front())) {
    depth = currentDirectory(driveFolder(drive)).size();
  }
  for (std::string_view part : splitComponents(dos_path)) {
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

namespace {

std::string joinRelative(const std::vector<std::string>& names) {
  std::string relative;
  for (const std::string& name : names) {
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  return relative;
}

// The code for a folder on the way that cannot be opened beneath the root.
[[noreturn]] void raiseFolderFailure(int error) {
  raiseFailure(error == EXDEV || error == ELOOP || error == EACCES
                   ? ErrorCode::path_file_access_error
                   : ErrorCode::path_not_found);
}

}  // namespace

HostName DosDrives::resolve(std::string_view dos_path) const {
  bool used_matches = false;
  try {
    if (std::optional<HostName> name = resolveOnce(dos_path, true, used_matches)) return *name;
  } catch (const Failure&) {
    if (!used_matches) throw;
  }
  // A name that matched before is gone or changed: look again.
  matches_.clear();
  listings_.clear();
  // Without the kept matches the look always gives a name, found or not.
  bool used_again = false;
  return *resolveOnce(dos_path, false, used_again);
}

std::optional<HostName> DosDrives::resolveOnce(std::string_view dos_path, bool use_matches,
                                               bool& used_matches) const {
  const char drive = takeDrive(dos_path);
  const std::vector<std::string_view> parts = splitComponents(dos_path);
  if (!parts.empty()) {
    if (auto device = deviceName(parts.back())) {
      HostName name;
      name.kind = *device;
      name.exists = true;
      return name;
    }
  }

  HostName name;
  name.root = driveRoot(drive);
  const std::string root_path = driveFolder(drive);
  std::vector<std::string> names;
  if (dos_path.empty() || !isSeparator(dos_path.front())) names = currentDirectory(root_path);

  // Folders are opened as the walk reaches them; the last one opened holds the entry.
  std::vector<std::string> opened_names;
  std::shared_ptr<const FileDescriptor> opened;
  const auto folderOf = [&](const std::vector<std::string>& wanted) {
    if (opened && opened_names == wanted) return opened;
    if (wanted.empty()) {
      opened = name.root;
    } else {
      const int fd = openBeneath(name.root->get(), joinRelative(wanted), O_PATH | O_DIRECTORY);
      if (fd < 0) raiseFolderFailure(errno);
      opened = std::make_shared<const FileDescriptor>(fd);
    }
    opened_names = wanted;
    return opened;
  };

  // A name matched once in this process is taken again without a look at its
  // folder: the open beneath the root, or the look at the entry, checks it.
  const auto match = [&](const std::string& wanted) {
    const std::string key = std::string(1, drive) + joinRelative(names) + '\0' + wanted;
    if (use_matches) {
      if (const auto known = matches_.find(key); known != matches_.end()) {
        used_matches = true;
        return std::optional<std::string>(known->second);
      }
    }
    // A folder listed once answers the case-blind look-ups after it; a name
    // it lacks may have come since, so the folder itself is asked then.
    const std::string folder_key = std::string(1, drive) + joinRelative(names);
    std::optional<std::string> entry;
    if (const auto listed = listings_.find(folder_key); use_matches && listed != listings_.end()) {
      entry = matchIn(listed->second, wanted);
      used_matches |= entry.has_value();
    }
    if (!entry) {
      const int folder = folderOf(names)->get();
      struct stat st {};
      if (fstatat(folder, wanted.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry = wanted;
      } else {
        std::vector<std::string>& listing = listings_[folder_key];
        listing = listFolder(folder);
        entry = matchIn(listing, wanted);
      }
    }
    if (entry) matches_.emplace(key, *entry);
    return entry;
  };

  std::optional<std::string> last_entry;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    last_entry.reset();
    if (part == ".") continue;
    if (part == "..") {
      if (names.empty()) raiseFailure(ErrorCode::path_not_found);
      names.pop_back();
      continue;
    }
    checkHostName(part);
    const std::string wanted = cp437ToUtf8(part);
    std::optional<std::string> entry = match(wanted);
    if (!last) {
      if (!entry) raiseFailure(ErrorCode::path_not_found);
      names.push_back(*entry);
      continue;
    }
    name.folder = folderOf(names);
    if (!entry) {
      name.entry = cp437ToUtf8(upperCase(part));
      names.push_back(name.entry);
      name.relative = joinRelative(names);
      name.path = joinHost(root_path, names);
      return name;
    }
    names.push_back(*entry);
    last_entry = *entry;
  }
  name.relative = joinRelative(names);
  name.path = joinHost(root_path, names);
  if (!last_entry) {
    // The path names a folder ("\", "..", "LOGOS\."): that folder itself.
    name.folder = folderOf(names);
    name.exists = true;
    name.is_directory = true;
    return name;
  }
  name.entry = *last_entry;
  name.folder = folderOf({names.begin(), names.end() - 1});
  struct stat st {};
  if (fstatat(name.folder->get(), name.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (used_matches) return std::nullopt;
    return name;
  }
  name.exists = true;
  name.is_directory = S_ISDIR(st.st_mode);
  if (S_ISLNK(st.st_mode)) {
    // Where the link leads: there only if that lies inside the drive.
    name.is_link = true;
    const int fd = openBeneath(name.root->get(), name.relative, O_PATH);
    if (fd < 0) {
      name.exists = errno != ENOENT;
      name.is_directory = false;
      return name;
    }
    const FileDescriptor target(fd);
    name.is_directory = fstat(target.get(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return name;
}

}  // namespace rotela
