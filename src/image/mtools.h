// A FAT file system in a file, read and written through Debian's mtools, and
// checked with fsck.fat: no root, no loop device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rotela::image {

/// One entry of a FAT directory, with its name as the directory holds it.
struct FatEntry {
  std::string name;
  bool is_directory = false;
  bool read_only = false;
  bool hidden = false;
  bool system = false;
};

/// The FAT file system at `offset_bytes` of the file open as `fd`. Paths are
/// mtools paths below the root: "" for the root, "WINDOWS/WIN.COM".
class FatTools {
 public:
  /// `label` names the image in messages.
  FatTools(int fd, std::uint64_t offset_bytes, std::string label);

  /// The entries of a directory, "." and ".." left out. Raises ImageError when
  /// mtools cannot read it.
  [[nodiscard]] std::vector<FatEntry> list(const std::string& directory) const;
  /// Copies a file out to the host path `to`.
  void copyOut(const std::string& path, const std::string& to) const;
  /// Writes the host file `from` as `path`, replacing a file of that name.
  void copyIn(const std::string& from, const std::string& path) const;
  void remove(const std::string& path) const;
  /// Sets the hidden and system attributes of `path` as `entry` has them.
  void restoreAttributes(const std::string& path, const FatEntry& entry) const;
  /// Raises ImageError, with what fsck.fat found, unless `fsck.fat -n` finds
  /// the file system clean. Only for a file system at offset 0.
  void check() const;

 private:
  // Runs an mtools command on the image; raises ImageError unless it succeeds.
  std::string mtools(const std::string& what, std::vector<std::string> argv) const;
  [[nodiscard]] std::string imageArgument() const;

  int fd_ = -1;
  std::uint64_t offset_bytes_ = 0;
  std::string label_;
};

}  // namespace rotela::image
