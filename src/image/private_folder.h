// A private folder in the temporary folder for one run, locked while the run
// lives, so that the next run can tell the folders that killed runs left.
#pragma once

#include <string>
#include <string_view>

#include "posix/file_descriptor.h"

namespace rotela::image {

/// Removes the folders in the temporary folder named `prefix` and six
/// characters that no run holds, saying so on standard error (as `program`).
void removeLeftFolders(std::string_view prefix, std::string_view program);

class PrivateFolder {
 public:
  /// Makes and locks a new folder in the temporary folder named `prefix` and
  /// six characters; with `remove_left`, first removes those that killed runs
  /// left (removeLeftFolders). Raises a refusal.
  PrivateFolder(std::string_view prefix, std::string_view program, bool remove_left = true);
  /// Removes the folder and all in it.
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  /// The folder, open: "/proc/self/fd/N/NAME" reaches a file in it by a short path.
  [[nodiscard]] int fd() const { return folder_.get(); }

 private:
  std::string path_;
  posix::FileDescriptor folder_;
};

}  // namespace rotela::image
