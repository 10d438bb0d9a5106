// The private folder that plays an image drive during a run: the files that a
// run can touch, copied out of the image, and what the run did to them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/mtools.h"
#include "image/private_folder.h"
#include "posix/files.h"

namespace rotela::image {

/// A file's name components below the drive's root (host names, UTF-8).
using DrivePath = std::vector<std::string>;

/// The files that a rotation can touch on the drive, as DOS names them.
struct RunFiles {
  DrivePath win_cnf, logo_code, win_com, backup, scratch;
  /// RLE.ZIP in the logo directory; none when that is on another drive.
  std::optional<DrivePath> archive;

  /// Every one of them, the archive last when there is one.
  [[nodiscard]] std::vector<DrivePath> all() const;
};

/// The files that a rotation with `logo_dir` (normalised, code page 437) can
/// touch on drive `drive`: the Windows files, the scratch file, and RLE.ZIP in
/// the logo directory unless that lies on another drive or leaves this one.
[[nodiscard]] RunFiles runFiles(std::string_view logo_dir, char drive);

/// One change to write back: `fat_path` (8.3 names) gets the host file
/// `host_path`, or, when `host_path` is empty, is deleted.
struct Change {
  std::string fat_path;
  std::string host_path;
  FatEntry was;  ///< the entry it replaces, whose attributes it keeps
};

/// The entry of `entries` that the DOS name `name` meets: the one of that 8.3
/// name, as DOS matches, else the one of that long name; none when neither.
/// `by_long_name` tells which it was. Raises a refusal, naming `where`, when
/// one entry has it as its 8.3 name and another as its long name: mtools
/// takes the name for both.
[[nodiscard]] const FatEntry* meetName(const std::vector<FatEntry>& entries,
                                       const std::string& name, const std::string& where,
                                       bool& by_long_name);

/// The host's temporary folder as an absolute path; raises a refusal, naming
/// TMPDIR, when it is missing, not a folder or not writable.
[[nodiscard]] std::string usableTemporaryFolder();

class Staging {
 public:
  /// `fat` is an image's shadow (DiskImage::volume()): only the files of
  /// `files`, and the root's files named like the members of the archive,
  /// have their data there (DiskImage::fetch reads them in, each name matched
  /// by the short or the long name without regard to case); any other file
  /// reads as zeros. A staging that copies out more must have it fetched too.
  /// Copies `files` (matched as DOS matches names) out of `fat` into a new
  /// private folder, with the read-only attribute that the FAT directory gives
  /// them; then the files of the root named like the members of the staged
  /// archive, which an extraction would replace.
  /// Folders that are missing in the image are missing here too. The folder is
  /// named `image_name`. Every copy is checked against the size its entry
  /// states; a shortfall is a refusal that says why.
  /// `program` names this program in notes on standard error. The folders
  /// that killed runs left stay until removeLeftFolders.
  Staging(const FatTools& fat, const RunFiles& files, const std::string& image_name,
          std::string_view program);
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  /// Removes the folders of stagings that killed runs left, saying so as
  /// `program`; this staging's own stays.
  static void removeLeftFolders(std::string_view program);

  /// The host folder that plays the drive.
  [[nodiscard]] const std::string& drive() const { return drive_; }
  /// The private folder, for other copies of the run.
  [[nodiscard]] const std::string& folder() const { return work_; }
  /// What the user should know of the names met: a line each.
  [[nodiscard]] const std::vector<std::string>& notes() const { return notes_; }

  /// What a run changed, added or removed in the staged folders: deletions first.
  [[nodiscard]] std::vector<Change> changes() const;

 private:
  struct Directory {
    std::string fat_path;           // "" for the root; 8.3 names
    std::vector<FatEntry> entries;  // as the image has them
  };
  struct Wanted {  // a file to copy out
    std::string host_path, fat_path;
    FatEntry entry;
  };

  // Follows each of `files` through the listings, listing each level's new
  // directories with one mdir, and copies out the files found.
  // Gives where each was staged (host path below the drive), empty for none.
  std::vector<std::string> stage(const std::vector<std::vector<std::string>>& files);
  void copyOut(std::vector<Wanted> wanted);
  // Lists the root and every folder on the way to `files`, by the names given,
  // with one mdir; nothing when one is missing.
  void prefetch(const std::vector<std::vector<std::string>>& files);
  // The listing prefetched for the folder of the first `count` of `parts`; none for none.
  [[nodiscard]] const std::vector<FatEntry>* prefetched(const std::vector<std::string>& parts,
                                                        std::size_t count) const;
  // The constructor's work once the private folder is made.
  void fill(const RunFiles& files, const std::string& image_name);

  const FatTools& fat_;
  PrivateFolder folder_;  // the drive, and the copies on their way; removed with all in it
  std::string work_;      // its path
  std::string drive_;
  std::vector<std::string> notes_;
  std::map<std::string, Directory> directories_;             // by host path below the drive
  std::map<std::string, std::vector<FatEntry>> prefetched_;  // by the path as given
  struct StagedFile {
    std::string fat_path;
    FatEntry entry;
    dev_t device = 0;  // the staged copy as it was left
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t digest = 0;
  };
  std::map<std::string, StagedFile> staged_files_;  // by host path below the drive
};

}  // namespace rotela::image
