// The private folder that plays an image drive during a run: the files that a
// run can touch, copied out of the image, and what the run did to them.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "image/mtools.h"
#include "posix/file_descriptor.h"

namespace rotela::image {

/// The paths below the root (host names, "/" between) of the files that a
/// rotation with `logo_dir` (normalised, code page 437) can touch on drive
/// `drive`, as DOS names: the Windows files, RLE.ZIP in the logo directory and
/// the scratch file. A logo directory on another drive adds nothing.
[[nodiscard]] std::vector<std::vector<std::string>> runFiles(std::string_view logo_dir, char drive);

/// One change to write back: `fat_path` gets the host file `host_path`, or,
/// when `host_path` is empty, is deleted.
struct Change {
  std::string fat_path;
  std::string host_path;
  FatEntry was;  ///< the entry it replaces, whose attributes it keeps
};

class Staging {
 public:
  /// `fat` is an image's shadow (DiskImage::volume()): only the files of
  /// `files`, and the root's files named like the members of the archive,
  /// have their data there (DiskImage::fetch reads them in, each name matched
  /// by the short or the long name without regard to case); any other file
  /// reads as zeros. A staging that copies out more must have it fetched too.
  /// Copies `files` (name components, matched as DOS matches names) out of
  /// `fat` into a new private folder, under the names, in the letter case, and
  /// with the read-only attribute that the FAT directory gives them; then the
  /// files of the root named like the members of the staged `archive_index`'th
  /// file, which an extraction would replace. Folders that are missing in the
  /// image are missing here too. The folder is named `image_name`.
  Staging(const FatTools& fat, const std::vector<std::vector<std::string>>& files,
          std::size_t archive_index, const std::string& image_name);
  /// Removes the folder and all in it.
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  /// The host folder that plays the drive.
  [[nodiscard]] const std::string& drive() const { return drive_; }

  /// What a run changed, added or removed in the staged folders: deletions first.
  [[nodiscard]] std::vector<Change> changes() const;

 private:
  struct Directory {
    std::string fat_path;           // "" for the root
    std::vector<FatEntry> entries;  // as the image has them
  };

  // The staged directory for `host_path` ("" for the root), listing it on first use.
  Directory& directory(const std::string& host_path);
  void stage(const std::vector<std::string>& components);
  // The constructor's work once the private folder is made.
  void fill(const std::vector<std::vector<std::string>>& files, std::size_t archive_index,
            const std::string& image_name);

  const FatTools& fat_;
  std::string work_;     // private folder: the drive, and the bytes as they were
  FileDescriptor lock_;  // held while the folder is in use
  std::string drive_;
  std::map<std::string, Directory> directories_;  // by host path below the drive
  struct StagedFile {
    std::string before;  // the copy as it was
    FatEntry entry;
  };
  std::map<std::string, StagedFile> staged_files_;  // by host path below the drive
};

}  // namespace rotela::image
