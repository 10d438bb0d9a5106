#include "dos/dos_drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/text.h"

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

std::optional<std::string> matchFolderEntry(const std::string& folder, const std::string& name,
                                            const std::function<bool(const std::string&)>& accept) {
  const auto taken = [&](const std::string& entry) {
    const std::string path = joinHost(folder, {entry});
    if (accept) return accept(path);
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  };
  if (taken(name)) return name;
  struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string candidate = entry->d_name;
    if (!sameIgnoringCase(candidate, name) || (best && candidate >= *best) || !taken(candidate))
      continue;
    best = candidate;
  }
  return best;
}

std::optional<HostName::Kind> deviceName(std::string_view name) {
  const std::string_view base = name.substr(0, name.find('.'));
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
  if (char buffer[PATH_MAX]; getcwd(buffer, sizeof buffer)) working = buffer;
  return DosDrives(current, std::move(folders), std::move(working));
}

DosDrives::DosDrives(char current_drive, std::array<std::optional<std::string>, 26> folders,
                     std::string working_directory)
    : current_drive_(current_drive),
      folders_(std::move(folders)),
      working_directory_(canonical(working_directory)) {
  for (auto& folder : folders_) {
    if (folder) folder = canonical(*folder);
  }
}

std::string DosDrives::driveFolder(char drive) const {
  const auto& folder = folders_[drive - 'A'];
  if (folder) {
    if (!isDirectory(*folder)) raiseFailure(ErrorCode::device_unavailable);
    return *folder;
  }
  if (drive == current_drive_) return working_directory_;
  raiseFailure(ErrorCode::device_unavailable);
}

std::vector<std::string> DosDrives::currentDirectory(const std::string& root) const {
  if (working_directory_ == root) return {};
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

HostName DosDrives::resolve(std::string_view dos_path) const {
  const char drive = takeDrive(dos_path);
  const std::vector<std::string_view> parts = splitComponents(dos_path);
  if (!parts.empty()) {
    if (auto device = deviceName(parts.back())) return HostName{*device, {}, true, false};
  }

  const std::string root = driveFolder(drive);
  std::vector<std::string> names;
  if (dos_path.empty() || !isSeparator(dos_path.front())) names = currentDirectory(root);

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == ".") continue;
    if (part == "..") {
      if (names.empty()) raiseFailure(ErrorCode::path_not_found);
      names.pop_back();
      continue;
    }
    checkHostName(part);
    const std::string name = cp437ToUtf8(part);
    const std::string folder = joinHost(root, names);
    std::optional<std::string> entry = matchFolderEntry(folder, name);
    if (!last) {
      if (!entry || !isDirectory(joinHost(folder, {*entry})))
        raiseFailure(ErrorCode::path_not_found);
      names.push_back(*entry);
      continue;
    }
    if (!entry) {
      if (!isDirectory(folder)) raiseFailure(ErrorCode::path_not_found);
      names.push_back(cp437ToUtf8(upperCase(part)));
      return HostName{HostName::Kind::file, joinHost(root, names), false, false};
    }
    names.push_back(*entry);
  }
  const std::string path = joinHost(root, names);
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  return HostName{HostName::Kind::file, path, exists, exists && S_ISDIR(st.st_mode)};
}

}  // namespace rotela
