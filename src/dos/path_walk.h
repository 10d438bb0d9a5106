// One walk of a DOS path below its drive's folder, a step a method: the
// drive, the devices, the current directory, each name matched (first from
// what this process matched or listed before), and the entry at the end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_drives.h"

namespace rotela::dos {

class PathWalk {
 public:
  /// A walk on `drives` that takes the names matched earlier when `use_matches`.
  PathWalk(const DosDrives& drives, bool use_matches);

  /// Where `dos_path` leads (see DosDrives::resolve); none when a name matched
  /// earlier is no longer there, and the walk is to be made again afresh.
  [[nodiscard]] std::optional<HostName> walk(std::string_view dos_path);

  /// Whether the walk took a name matched earlier: a refusal may then be
  /// the earlier match's, and is looked at again.
  [[nodiscard]] bool usedMatches() const { return used_matches_; }

 private:
  // The folder of `wanted` (host names below the root), opened beneath it.
  std::shared_ptr<const posix::FileDescriptor> folderOf(const std::vector<std::string>& wanted);
  // The host entry that `wanted` names in the folder of names_.
  std::optional<std::string> match(const std::string& wanted);
  // The kept answer for `wanted` in the folder of names_, if any.
  std::optional<std::string> remembered(const std::string& wanted);
  // The answer of the folder of names_ itself.
  std::optional<std::string> lookUp(const std::string& wanted);
  // The name of a last component that matches nothing: a new file's.
  HostName newEntry(std::string_view part);
  // The name that ends on `entry`, as the host has it now.
  std::optional<HostName> existingEntry(const std::string& entry);
  // The key of the folder of names_ in the kept matches and listings.
  std::string folderKey() const;

  const DosDrives& drives_;
  const bool use_matches_;
  bool used_matches_ = false;
  char drive_ = 'C';
  std::string root_path_;
  HostName name_;
  std::vector<std::string> names_;  // the folders walked so far, as host names
  std::vector<std::string> opened_names_;
  std::shared_ptr<const posix::FileDescriptor> opened_;
};

}  // namespace rotela::dos
