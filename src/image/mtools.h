// A FAT file system in a file, read and written through Debian's mtools, and
// checked with fsck.fat: no root, no loop device. Nothing that mtools says is
// taken on trust: a listing must be whole, a copy as long as its entry says.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image/tool_process.h"
#include "posix/file_descriptor.h"

namespace rotela::image {

/// One entry of a FAT directory, with its names as the directory holds them.
struct FatEntry {
  std::string short_name;  ///< the 8.3 name, "WIN.COM" ("WINXCOM" without extension)
  std::string long_name;   ///< the long (VFAT) name; empty for none
  std::uint64_t size_bytes = 0;
  bool is_directory = false;
  bool read_only = false;
  bool hidden = false;
  bool system = false;
};

/// The attributes that mattrib shows for one file.
struct FatAttributes {
  bool read_only = false;
  bool hidden = false;
  bool system = false;
};

/// Turns an mtools path into the argument that reaches mtools literally: "::/"
/// before it, and a backslash before each of `[`, `]`, `*`, `?` and `\`, which
/// mtools would take for a pattern.
[[nodiscard]] std::string mtoolsArgument(const std::string& path);

/// The directories of mdir's listing `text` of `directories` (in that order,
/// no two the same without regard to case),
/// "." and ".." left out; raises a refusal, naming `label`, unless every
/// directory is there with as many entries and bytes as its own summary says.
[[nodiscard]] std::map<std::string, std::vector<FatEntry>> parseListing(
    const std::string& text, const std::vector<std::string>& directories, const std::string& label);

class FatCheck;

/// The FAT file system at `offset_bytes` of the file open as `fd`. Paths are
/// mtools paths below the root: "" for the root, "WINDOWS/WIN.COM".
class FatTools {
 public:
  /// `label` names the image in messages.
  FatTools(int fd, std::uint64_t offset_bytes, std::string label);

  /// The entries of each of `directories` (attributes not read), listed by one
  /// mdir. Raises a refusal when mtools cannot read one, or its listing is not whole.
  [[nodiscard]] std::map<std::string, std::vector<FatEntry>> list(
      const std::vector<std::string>& directories) const;
  /// The attributes of each of the files `paths`, by one mattrib; raises
  /// a refusal unless every one is there.
  [[nodiscard]] std::map<std::string, FatAttributes> attributes(
      const std::vector<std::string>& paths) const;
  /// Copies the files `paths`, whose last names must differ, into the host
  /// folder `folder` under those names, by one mcopy. Raises a refusal when it
  /// fails; what it copied is for the caller to check. Gives what mcopy said
  /// on standard error ("Short write" with success, say).
  [[nodiscard]] std::string copyOut(const std::vector<std::string>& paths,
                                    const std::string& folder) const;
  /// Writes the host file `from` as `path`, replacing a file of that name.
  void copyIn(const std::string& from, const std::string& path) const;
  void remove(const std::string& path) const;
  /// Sets the hidden and system attributes of `path` as `entry` has them.
  void restoreAttributes(const std::string& path, const FatEntry& entry) const;
  /// Starts `fsck.fat -n` on the file system as the file holds it now, beside
  /// whatever the caller does next; only for a file system at offset 0. The
  /// file must not be written until its verdict is had. Raises a refusal.
  [[nodiscard]] std::unique_ptr<FatCheck> startCheck() const;

  [[nodiscard]] const std::string& label() const { return label_; }

 private:
  // Runs an mtools command on the image; raises a refusal unless it succeeds.
  ToolResult mtools(const std::string& what, std::vector<std::string> argv) const;
  [[nodiscard]] std::string imageArgument() const;

  int fd_ = -1;
  std::uint64_t offset_bytes_ = 0;
  std::string label_;
};

/// A check begun by FatTools::startCheck, on a descriptor of its own (read
/// only), so that mtools may read the file meanwhile.
class FatCheck {
 public:
  FatCheck(posix::FileDescriptor file, std::string label);
  FatCheck(const FatCheck&) = delete;
  FatCheck& operator=(const FatCheck&) = delete;

  /// Waits for fsck.fat; raises a refusal, with what it found and then
  /// `advice`, unless it finds the file system clean. A check that could not
  /// run (fsck.fat missing, say) raises with the reason only.
  void verdict(std::string_view advice = "");

 private:
  posix::FileDescriptor file_;  // outlives the tool, which is waited for first
  std::string label_;
  ToolInBackground fsck_;
};

}  // namespace rotela::image
