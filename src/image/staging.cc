/*
 * Copies the files a run needs out of a FAT image into a private folder on the host, and later
 * tells which of them the run changed. The constructor does all the copying: stage walks each path
 * through directories_, level by level, and copyOut brings the files it found over in batches and
 * records their state in staged_files_. changes compares the folder with that record, which is why
 * the record is taken after the last touch to each copy. Host paths use the names by which entries
 * were met, FAT paths the short names.
 */
#include "image/staging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "dos/cp437.h"
#include "dos/text.h"
#include "image/zip_names.h"
#include "layout/drive_layout.h"
#include "posix/file_descriptor.h"
#include "posix/folders.h"
#include "posix/refusal.h"
#include "posix/system_error.h"
#include "posix/temporary_file.h"

namespace rotela::image {
namespace {

namespace fs = std::filesystem;

// The constructor and removeLeftFolders must use the same prefix, or the folders of killed runs
// would not be found.
constexpr std::string_view kFolderPrefix = "rotela-drive-";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The components of a DOS path below its drive's root, "." and ".." applied;
// empty when ".." climbs above the root.
std::vector<std::string> components(std::string_view path, bool& left_drive) {
  std::vector<std::string> parts;
  left_drive = false;
  std::size_t start = 0;
  // The bound is inclusive so that an empty path, or one ending in a separator, yields one empty
  // last part, which is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // The flag stays set even when later parts fill the list again: "LOGOS\..\..\X" returns X
      // with left_drive true, so a caller must test the flag before it uses the result.
      if (parts.empty()) left_drive = true;
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(dos::cp437ToUtf8(part));
  }
  return parts;
}

// An empty folder stands for the root, so joined paths have no leading slash and "" is the root's
// key in directories_.
std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// A path below the root as DOS writes it: "WINDOWS\WIN.COM".
std::string dosPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path.empty() ? "\\" : path;
}

// FNV-1a over a file's bytes: tells a file the run rewrote with other bytes.
std::uint64_t digestOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::uint64_t hash = 14695981039346656037ull;
  char buffer[65536];
  // The last read of a file usually comes up short and fails, yet gcount still holds its bytes;
  // the read after that gets none and ends the loop.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    for (std::streamsize i = 0; i < file.gcount(); ++i) {
      // The cast keeps a byte above 127 from being sign-extended, which would flip the upper bits
      // of the hash too.
      hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
    }
  }
  return hash;
}

std::int64_t modifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string temporaryFolderName() {
  const char* set = std::getenv("TMPDIR");
  return set && *set ? "TMPDIR=" + std::string(set) : "the temporary folder /tmp";
}

// Why `want` bytes of a file could not be written in `folder`, as a clause:
// from what the tool said, else from the limit and the room there now.
std::string shortfallCause(const std::string& said, const std::string& folder, std::uint64_t want) {
  // The tool's own words come first, as the room may have changed since it failed. A limit below
  // `want` is named even when the tool said nothing of it: 1000 bytes allowed against 1440 wanted,
  // for example.
  if (said.find("No space left") != std::string::npos) {
    return ": " + temporaryFolderName() + " is full";
  }
  const std::optional<std::uint64_t> limit = posix::fileSizeLimit();
  if (limit && (said.find("File too large") != std::string::npos || *limit < want)) {
    return ": the file-size limit (ulimit -f) is " + std::to_string(*limit) + " bytes";
  }
  if (const std::optional<std::uint64_t> room = posix::freeBytes(folder); room && *room < want) {
    return ": " + temporaryFolderName() + " is full";
  }
  return "";
}

// A host fault while the folder is filled, as a refusal that names its cause.
[[noreturn]] void refuseForHostFault(const fs::filesystem_error& error) {
  const int code = error.code().value();
  if (code == ENOSPC || code == EDQUOT) {
    throw posix::Refusal("cannot copy the image's files out: " + temporaryFolderName() +
                         " is full");
  }
  if (code == EFBIG) {
    throw posix::Refusal(
        "cannot copy the image's files out: the file-size limit (ulimit -f) is too small");
  }
  throw posix::Refusal("cannot keep the image's files in a private folder in " +
                       temporaryFolderName() + ": " + error.what());
}

}  // namespace

std::vector<DrivePath> RunFiles::all() const {
  std::vector<DrivePath> paths = {win_cnf, logo_code, win_com, backup, scratch};
  // The archive must stay last, because fill finds its staged path with back().
  if (archive) paths.push_back(*archive);
  return paths;
}

RunFiles runFiles(std::string_view logo_dir, char drive) {
  RunFiles files{
      layout::fatComponents(layout::kWinCnfPath),  layout::fatComponents(layout::kLogoCodePath),
      layout::fatComponents(layout::kWinComPath),  layout::fatComponents(layout::kBackupPath),
      layout::fatComponents(layout::kScratchFile), std::nullopt};
  if (logo_dir.size() >= 2 && logo_dir[1] == ':') {
    // An archive on another drive is not in this image, so `archive` stays empty and the other
    // files are still returned.
    if (lowerAscii(logo_dir[0]) != lowerAscii(drive)) return files;
    logo_dir.remove_prefix(2);  // "C:LOGOS\" starts at the root, the current directory
  }
  bool left_drive = false;
  DrivePath archive = components(logo_dir, left_drive);
  if (left_drive) return files;
  // A logo folder of "C:\LOGOS" gives two components here, LOGOS and the archive's own name; an
  // empty one puts the archive in the root.
  archive.push_back(layout::fatComponents(layout::kArchiveFile).back());
  files.archive = std::move(archive);
  return files;
}

// Finds the entry that answers to `name`, ignoring case, with the short name taking precedence
// over the long one. One entry may match by both, but two different entries raise a refusal.
// Returns null when nothing matches, and the pointer is into `entries`, so it lasts no longer than
// they do.
const FatEntry* meetName(const std::vector<FatEntry>& entries, const std::string& name,
                         const std::string& where, bool& by_long_name) {
  const FatEntry* by_short = nullptr;
  const FatEntry* by_long = nullptr;
  for (const FatEntry& entry : entries) {
    if (!by_short && dos::sameIgnoringCase(entry.short_name, name)) by_short = &entry;
    if (!by_long && !entry.long_name.empty() && dos::sameIgnoringCase(entry.long_name, name)) {
      by_long = &entry;
    }
  }
  if (by_short && by_long && by_short != by_long) {
    const std::string folder = where.empty() ? "" : where + "\\";
    throw posix::Refusal(
        dosPath(folder + name) + " is the 8.3 name of one file and the long name of another, " +
        folder + by_long->short_name + " (long name " + by_long->long_name +
        "): DOS takes the first, but mtools cannot tell them apart, so nothing is changed; "
        "give " +
        folder + by_long->short_name + " another long name first");
  }
  by_long_name = !by_short && by_long;
  return by_short ? by_short : by_long;
}

std::string usableTemporaryFolder() {
  const std::string folder = posix::temporaryFolder();
  struct stat st {};
  const auto refuse = [&](const std::string& why) {
    return posix::Refusal(
        temporaryFolderName() + " " + why +
        ": the image's files are copied there for the run; name a writable folder "
        "in TMPDIR, or unset it for /tmp");
  };
  if (!posix::statAt(AT_FDCWD, folder.c_str(), st, true)) {
    throw refuse(errno == ENOENT ? "does not exist"
                                 : std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) throw refuse("is not a folder");
  // Making an entry in a folder takes both write and search permission.
  if (!posix::mayAccess(folder, W_OK | X_OK)) throw refuse("is not writable");
  // Absolute, so that no path given to a tool starts with "-".
  std::error_code error;
  const fs::path absolute = fs::absolute(folder, error);
  return error ? folder : absolute.lexically_normal().string();
}

// Passing false leaves the folders of killed runs alone; removeLeftFolders clears those when it is
// called. If fill throws, folder_ is already built, so its destructor still deletes whatever had
// been copied.
Staging::Staging(const FatTools& fat, const RunFiles& files, const std::string& image_name,
                 std::string_view program)
    : fat_(fat), folder_(kFolderPrefix, program, false), work_(folder_.path()) {
  try {
    fill(files, image_name);
  } catch (const fs::filesystem_error& error) {
    refuseForHostFault(error);
  }
}

void Staging::removeLeftFolders(std::string_view program) {
  // The qualifier is needed, as the member of the same name would hide the free function.
  image::removeLeftFolders(kFolderPrefix, program);
}

void Staging::fill(const RunFiles& run_files, const std::string& image_name) {
  const std::vector<DrivePath> files = run_files.all();
  // Named after the image, so that a note naming a host path shows where it lies.
  fs::create_directory(work_ + "/image");
  drive_ = work_ + "/image/" + (image_name.empty() ? "drive" : image_name);
  fs::create_directory(drive_);
  // Files land here first under their short names and are then renamed into the drive folder, so a
  // copy that came out short does not appear there.
  fs::create_directory(work_ + "/copies");
  prefetch(files);
  // When the prefetch failed, the root is listed by itself, since stage needs it in directories_
  // before its first step.
  const auto root = prefetched_.find("");
  directories_[""] =
      Directory{"", root != prefetched_.end() ? root->second : fat_.list({""}).at("")};
  const std::vector<std::string> staged_at = stage(files);
  // all() puts the archive last.
  if (!run_files.archive || staged_at.back().empty()) return;
  // This has to follow the first stage call, because the member names are read from the staged
  // copy of the archive. A path of one component is looked up in the root, and names that the root
  // lacks are passed over.
  std::vector<std::vector<std::string>> namesakes;
  for (const std::string& name : zipMemberBaseNames(drive_ + "/" + staged_at.back())) {
    namesakes.push_back({name});
  }
  (void)stage(namesakes);
}

// Lists every folder above the wanted files in one call. A file at A/B/F.TXT adds A and A/B, and a
// folder that differs only in case from one already there is not added again.
void Staging::prefetch(const std::vector<std::vector<std::string>>& files) {
  std::vector<std::string> given = {""};
  for (const std::vector<std::string>& parts : files) {
    std::string path;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
      path = join(path, parts[k]);
      bool known = false;
      for (const std::string& other : given) known = known || dos::sameIgnoringCase(other, path);
      if (!known) given.push_back(path);
    }
  }
  try {
    prefetched_ = fat_.list(given);
  } catch (const posix::Refusal&) {
    prefetched_.clear();  // one is missing, or two are one: level by level, then
  }
}

const std::vector<FatEntry>* Staging::prefetched(const std::vector<std::string>& parts,
                                                 std::size_t count) const {
  std::string path;
  for (std::size_t k = 0; k < count; ++k) path = join(path, parts[k]);
  for (const auto& [given, entries] : prefetched_) {
    // Case is ignored because prefetch kept just the first spelling of each folder.
    if (dos::sameIgnoringCase(given, path)) return &entries;
  }
  return nullptr;
}

// Walks all the paths side by side, in rounds. Each path goes down as far as the known directories
// reach; the folders still unlisted are then listed together, and the next round goes on from
// there. The result has one host path for each given path, empty when the image has no such file.
std::vector<std::string> Staging::stage(const std::vector<std::vector<std::string>>& files) {
  struct Walk {
    std::size_t next = 0;  // the component to meet
    std::string host;      // the staged folder reached
    bool done = false;
  };
  std::vector<Walk> walks(files.size());
  std::vector<std::string> staged_at(files.size());
  std::vector<Wanted> wanted;
  for (;;) {
    std::map<std::string, std::string> to_list;  // host path: FAT path
    for (std::size_t i = 0; i < files.size(); ++i) {
      Walk& walk = walks[i];
      const std::vector<std::string>& parts = files[i];
      while (!walk.done && walk.next < parts.size()) {
        // The lookup cannot fail: a walk moves to a folder only once that folder is in
        // directories_.
        const Directory& folder = directories_.at(walk.host);
        bool by_long_name = false;
        const std::string where = folder.fat_path.empty() ? "" : dosPath(folder.fat_path);
        const FatEntry* entry = meetName(folder.entries, parts[walk.next], where, by_long_name);
        const bool last = walk.next + 1 == parts.size();
        // Missing in the image, so missing here; so is a file where a folder is
        // wanted, and a folder where a file is.
        if (!entry || entry->is_directory == last) {
          walk.done = true;
          break;
        }
        // A folder with the long name "Logo Files" and the short name LOGOFI~1, when met by the
        // long one, is staged as "Logo Files" but keeps LOGOFI~1 in its FAT path.
        const std::string met = by_long_name ? entry->long_name : entry->short_name;
        const std::string host = join(walk.host, met);
        const std::string fat_path = join(folder.fat_path, entry->short_name);
        if (by_long_name && entry->long_name != entry->short_name) {
          notes_.push_back(dosPath(join(walk.host, parts[walk.next])) +
                           " is met by its long name, " + entry->long_name + "; DOS names it " +
                           dosPath(fat_path));
        }
        if (last) {
          walk.done = true;
          staged_at[i] = host;
          // An earlier call may have staged this file, and a second copy would overwrite it and
          // its record; the loop below catches two paths of this call that lead to one file.
          if (!staged_files_.count(host)) {
            bool listed = false;
            for (const Wanted& other : wanted) listed = listed || other.host_path == host;
            if (!listed) wanted.push_back({host, fat_path, *entry});
          }
          break;
        }
        if (!directories_.count(host)) {
          // Listed already under the names given: mtools met the one entry that
          // answers to each, which is the one met here.
          const std::vector<FatEntry>* listed = prefetched(parts, walk.next + 1);
          if (!listed) {
            // `next` is not advanced, so the next round meets this component again and finds its
            // folder listed.
            to_list[host] = fat_path;
            break;
          }
          fs::create_directory(drive_ + "/" + host);
          directories_[host] = Directory{fat_path, *listed};
        }
        walk.host = host;
        ++walk.next;
      }
    }
    if (to_list.empty()) break;
    // Each level's new directories, with one mdir.
    std::vector<std::string> fat_paths;
    for (const auto& [host, fat_path] : to_list) fat_paths.push_back(fat_path);
    const auto listed = fat_.list(fat_paths);
    for (const auto& [host, fat_path] : to_list) {
      fs::create_directory(drive_ + "/" + host);
      directories_[host] = Directory{fat_path, listed.at(fat_path)};
    }
  }
  copyOut(std::move(wanted));
  return staged_at;
}

// Copies the wanted files to the host, checks their sizes, moves them into place and records how
// each one looked, as the baseline for changes.
void Staging::copyOut(std::vector<Wanted> wanted) {
  if (wanted.empty()) return;
  std::vector<std::string> fat_paths;
  for (const Wanted& file : wanted) fat_paths.push_back(file.fat_path);
  const std::map<std::string, FatAttributes> attributes = fat_.attributes(fat_paths);
  // One mcopy for files of different names; files of one name each go with another.
  while (!wanted.empty()) {
    // The copies share one folder, so A/X.TXT and B/X.TXT cannot go together: the second waits for
    // the next batch. The first file never clashes, so each turn makes progress.
    std::vector<Wanted> batch, later;
    for (Wanted& file : wanted) {
      bool clash = false;
      for (const Wanted& taken : batch) {
        clash = clash || dos::sameIgnoringCase(taken.entry.short_name, file.entry.short_name);
      }
      (clash ? later : batch).push_back(std::move(file));
    }
    const std::string copies = work_ + "/copies";
    std::vector<std::string> paths;
    for (const Wanted& file : batch) paths.push_back(file.fat_path);
    std::uint64_t bytes = 0;
    for (const Wanted& file : batch) bytes += file.entry.size_bytes;
    std::string said;
    try {
      said = fat_.copyOut(paths, copies);
    } catch (const posix::Refusal& error) {
      throw posix::Refusal(error.what() + shortfallCause(error.what(), copies, bytes) +
                           "; nothing was changed");
    }
    for (Wanted& file : batch) {
      const std::string copy = copies + "/" + file.entry.short_name;
      struct stat st {};
      // A copy that is missing counts as 0 bytes. For an empty file that passes the size check,
      // and the rename below then throws.
      const std::uint64_t got = posix::statAt(AT_FDCWD, copy.c_str(), st, true)
                                    ? static_cast<std::uint64_t>(st.st_size)
                                    : 0;
      // mcopy may say "Short write" and still succeed: the entry's size decides.
      if (got != file.entry.size_bytes) {
        throw posix::Refusal(
            "cannot copy " + dosPath(file.fat_path) + " out of " + fat_.label() + ": " +
            std::to_string(got) + " of its " + std::to_string(file.entry.size_bytes) +
            " bytes came out" + (said.empty() ? "" : " (mcopy: " + said + ")") +
            shortfallCause(said, copies, file.entry.size_bytes) + "; nothing was changed");
      }
      const std::string target = drive_ + "/" + file.host_path;
      // Moving the copy away also frees its name for the next batch.
      fs::rename(copy, target);
      const FatAttributes& attribute = attributes.at(file.fat_path);
      file.entry.read_only = attribute.read_only;
      file.entry.hidden = attribute.hidden;
      file.entry.system = attribute.system;
      const posix::FileDescriptor staged(posix::openAt(AT_FDCWD, target.c_str(), O_RDONLY));
      if (!staged.valid() || !posix::statOf(staged.get(), st)) {
        throw posix::Refusal("cannot read back " + target);
      }
      if (file.entry.read_only) {
        try {
          posix::changeMode(staged.get(), 0444);
        } catch (const posix::SystemError&) {
          // As before: a staged copy that stays writable is still the image's bytes.
        }
        (void)posix::statOf(staged.get(), st);
      }
      // Taken after the rename and the mode change, so that a file the run leaves alone still
      // matches.
      staged_files_[file.host_path] = {file.fat_path, file.entry,     st.st_dev,
                                       st.st_ino,     modifiedNs(st), digestOf(target)};
    }
    wanted = std::move(later);
  }
}

// Lists what the run removed, rewrote or added. A file that the run renamed shows up as a removal
// of the old name and a new file under the other.
std::vector<Change> Staging::changes() const {
  std::vector<Change> removed, written;
  for (const auto& [path, staged] : staged_files_) {
    if (!fs::exists(fs::symlink_status(drive_ + "/" + path))) {
      // The empty host path marks a removal.
      removed.push_back({staged.fat_path, "", staged.entry});
    }
  }
  for (const auto& [folder, staged] : directories_) {
    // Just the folders that were staged are searched, each without its subfolders.
    for (const auto& item : fs::directory_iterator(drive_ + "/" + folder)) {
      if (!item.is_regular_file()) continue;
      const std::string name = item.path().filename().string();
      const std::string path = join(folder, name);
      const auto was = staged_files_.find(path);
      if (was == staged_files_.end()) {
        // A new file has no entry in the image yet, so it carries an empty FatEntry and its host
        // name, joined to the folder's FAT path.
        written.push_back({join(staged.fat_path, name), item.path().string(), FatEntry{}});
        continue;
      }
      const StagedFile& before = was->second;
      struct stat st {};
      const bool same_file = posix::statAt(AT_FDCWD, item.path().c_str(), st, true) &&
                             st.st_dev == before.device && st.st_ino == before.inode &&
                             modifiedNs(st) == before.modified_ns &&
                             static_cast<std::uint64_t>(st.st_size) == before.entry.size_bytes;
      if (same_file) continue;
      // A file may be replaced or touched and still hold the same bytes, so at equal size the
      // digest decides. A different size is a change without reading the file.
      if (static_cast<std::uint64_t>(st.st_size) == before.entry.size_bytes &&
          digestOf(item.path().string()) == before.digest) {
        continue;
      }
      written.push_back({before.fat_path, item.path().string(), before.entry});
    }
  }
  // Removals come before writes, so a caller that takes the list in order deletes first.
  removed.insert(removed.end(), written.begin(), written.end());
  return removed;
}
}  // namespace rotela::image
