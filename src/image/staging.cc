#include "image/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos/cp437.h"
#include "dos/text.h"
#include "image/image_error.h"
#include "image/zip_names.h"
#include "posix/temporary_file.h"

namespace rotela::image {
namespace {

namespace fs = std::filesystem;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The entry that DOS would take for `name`: the exact name, else the first in
// byte order that matches without regard to case.
const FatEntry* match(const std::vector<FatEntry>& entries, const std::string& name) {
  const FatEntry* best = nullptr;
  for (const FatEntry& entry : entries) {
    if (entry.name == name) return &entry;
    if (sameIgnoringCase(entry.name, name) && (!best || entry.name < best->name)) best = &entry;
  }
  return best;
}

// The components of a DOS path below its drive's root, "." and ".." applied;
// empty when ".." climbs above the root.
std::vector<std::string> components(std::string_view path, bool& left_drive) {
  std::vector<std::string> parts;
  left_drive = false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) left_drive = true;
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(cp437ToUtf8(part));
  }
  return parts;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  if (!left || !right) return false;
  return std::equal(std::istreambuf_iterator<char>(left), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(right), std::istreambuf_iterator<char>());
}

constexpr std::string_view kFolderPrefix = "rotela-drive-";
// A folder is made under this name, locked, and only then renamed to its
// prefix above, so that no other run ever sees it unlocked under that one.
constexpr std::string_view kNewFolderPrefix = "rotela-new-";
constexpr time_t kNewFolderSeconds = 60;

// Each run holds a lock on its private folder; a run that was killed left one
// that nobody holds, and it goes. One killed before it was renamed goes once
// it is old.
void removeAbandonedFolders(const std::string& parent) {
  std::error_code error;
  for (const auto& item : fs::directory_iterator(parent, error)) {
    const std::string name = item.path().filename().string();
    const bool made = name.starts_with(kFolderPrefix);
    if (!made && !name.starts_with(kNewFolderPrefix)) continue;
    FileDescriptor folder(
        ::open(item.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!folder.valid() || flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat st {};
    if (!made &&
        (fstat(folder.get(), &st) != 0 || time(nullptr) - st.st_mtime < kNewFolderSeconds)) {
      continue;
    }
    fs::remove_all(item.path(), error);
  }
}

}  // namespace

std::vector<std::vector<std::string>> runFiles(std::string_view logo_dir, char drive) {
  std::vector<std::vector<std::string>> files = {{"WINDOWS", "SYSTEM", "WIN.CNF"},
                                                 {"WINDOWS", "SYSTEM", "VGALOGO.LGO"},
                                                 {"WINDOWS", "WIN.COM"},
                                                 {"WINDOWS", "WINCOM.SAV"},
                                                 {"TEMP.$$$"}};
  if (logo_dir.size() >= 2 && logo_dir[1] == ':') {
    if (lowerAscii(logo_dir[0]) != lowerAscii(drive)) return files;
    logo_dir.remove_prefix(2);  // "C:LOGOS\" starts at the root, the current directory
  }
  bool left_drive = false;
  std::vector<std::string> archive = components(logo_dir, left_drive);
  if (left_drive) return files;
  archive.push_back("RLE.ZIP");
  files.push_back(archive);
  return files;
}

Staging::Staging(const FatTools& fat, const std::vector<std::vector<std::string>>& files,
                 std::size_t archive_index, const std::string& image_name)
    : fat_(fat) {
  const std::string parent = posix::temporaryFolder();
  removeAbandonedFolders(parent);
  std::string made = parent + "/" + std::string(kNewFolderPrefix) + "XXXXXX";
  if (!mkdtemp(made.data())) throw ImageError("cannot make a private folder in " + parent);
  lock_.reset(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  work_ = parent + "/" + std::string(kFolderPrefix) + made.substr(made.size() - 6);
  if (!lock_.valid() || flock(lock_.get(), LOCK_EX) != 0 ||
      ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, work_.c_str(), RENAME_NOREPLACE) != 0) {
    std::error_code ignored;
    fs::remove_all(made, ignored);
    throw ImageError("cannot make and lock a private folder in " + parent);
  }
  try {
    fill(files, archive_index, image_name);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(work_, ignored);  // no destructor runs for a constructor that throws
    throw;
  }
}

void Staging::fill(const std::vector<std::vector<std::string>>& files, std::size_t archive_index,
                   const std::string& image_name) {
  // Named after the image, so that a note naming a host path shows where it lies.
  fs::create_directory(work_ + "/image");
  drive_ = work_ + "/image/" + (image_name.empty() ? "drive" : image_name);
  fs::create_directory(drive_);
  fs::create_directory(work_ + "/before");
  directories_[""] = Directory{"", fat_.list("")};
  std::string archive;
  for (std::size_t i = 0; i < files.size(); ++i) {
    stage(files[i]);
    if (i != archive_index) continue;
    // Where it was staged, under the FAT's own names.
    std::string host;
    for (std::size_t c = 0; c < files[i].size(); ++c) {
      const auto found = directories_.find(host);
      if (found == directories_.end()) break;
      const FatEntry* entry = match(found->second.entries, files[i][c]);
      if (!entry) break;
      host = join(host, entry->name);
      if (c + 1 == files[i].size() && staged_files_.count(host)) archive = host;
    }
  }
  if (!archive.empty()) {
    for (const std::string& name : zipMemberBaseNames(drive_ + "/" + archive)) stage({name});
  }
}

Staging::~Staging() {
  std::error_code ignored;
  // Read-only files sit in writable folders, so the folder goes whole.
  fs::remove_all(work_, ignored);
}

Staging::Directory& Staging::directory(const std::string& host_path) {
  return directories_.at(host_path);
}

void Staging::stage(const std::vector<std::string>& parts) {
  std::string host;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Directory& folder = directory(host);
    const FatEntry* entry = match(folder.entries, parts[i]);
    if (!entry) return;  // missing in the image, so missing here
    const std::string path = join(host, entry->name);
    const std::string fat_path = join(folder.fat_path, entry->name);
    if (entry->is_directory) {
      if (!directories_.count(path)) {
        fs::create_directory(drive_ + "/" + path);
        directories_[path] = Directory{fat_path, fat_.list(fat_path)};
      }
      host = path;
      continue;
    }
    if (i + 1 != parts.size() || staged_files_.count(path)) return;
    const std::string target = drive_ + "/" + path;
    fat_.copyOut(fat_path, target);
    const std::string before = work_ + "/before/" + std::to_string(staged_files_.size());
    fs::copy_file(target, before);
    if (entry->read_only) chmod(target.c_str(), 0444);
    staged_files_[path] = {before, *entry};
    return;
  }
}

std::vector<Change> Staging::changes() const {
  std::vector<Change> removed, written;
  for (const auto& [path, staged] : staged_files_) {
    if (!fs::exists(fs::symlink_status(drive_ + "/" + path))) {
      const std::size_t slash = path.rfind('/');
      const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      removed.push_back({join(directories_.at(folder).fat_path, name), "", staged.entry});
    }
  }
  for (const auto& [folder, staged] : directories_) {
    for (const auto& item : fs::directory_iterator(drive_ + "/" + folder)) {
      if (!item.is_regular_file()) continue;
      const std::string name = item.path().filename().string();
      const std::string path = join(folder, name);
      const auto was = staged_files_.find(path);
      const bool staged_here = was != staged_files_.end();
      if (staged_here && sameBytes(was->second.before, item.path().string())) continue;
      written.push_back({join(staged.fat_path, name), item.path().string(),
                         staged_here ? was->second.entry : FatEntry{}});
    }
  }
  removed.insert(removed.end(), written.begin(), written.end());
  return removed;
}

}  // namespace rotela::image
