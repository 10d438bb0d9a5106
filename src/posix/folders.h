// Private folders made under a random name and put in place under another,
// and what room a folder has: for the image drives' private folders.
#pragma once

// The access modes (F_OK, R_OK, W_OK, X_OK) come with these calls.
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace rotela::posix {

/// Makes a new folder (mode 0700) from `pattern`, whose last six characters
/// are "XXXXXX", as mkdtemp does; gives its path, or "" with errno.
[[nodiscard]] std::string makeUniqueFolder(const std::string& pattern);

/// Renames `from` to `to` unless `to` exists (Linux's renameat2 with
/// RENAME_NOREPLACE); false with errno (EEXIST when it does). Elsewhere the
/// check and the rename are two steps, which is enough for names no other
/// program makes.
[[nodiscard]] bool renameNoReplace(const std::string& from, const std::string& to);

/// The bytes that an ordinary user may still write in the file system of
/// `folder`; nothing when it cannot be told.
[[nodiscard]] std::optional<std::uint64_t> freeBytes(const std::string& folder);

/// The file-size limit (ulimit -f) in bytes; nothing when there is none.
[[nodiscard]] std::optional<std::uint64_t> fileSizeLimit();

/// For its lifetime, a write past the file-size limit fails with EFBIG instead
/// of raising SIGXFSZ, which would end the program.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored();
  ~FileSizeSignalIgnored();
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  void (*previous_)(int) = nullptr;
  bool changed_ = false;
};

/// Whether `path` is there (faccessat F_OK), or this process may read,
/// write or search it as `mode` (R_OK, W_OK, X_OK) asks; false with errno.
[[nodiscard]] bool mayAccess(const std::string& path, int mode);

}  // namespace rotela::posix
