// Temporary files: unnamed where the host has them, so that a kill leaves
// nothing behind, else under a fresh name that is removed again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "posix/fd.h"

namespace rotela::posix {

/// A new read-write file in `folder` that no name reaches (Linux's O_TMPFILE);
/// nothing where the host has no such files or refuses one for any reason.
[[nodiscard]] std::optional<Fd> openUnnamedIn(const std::string& folder);

/// The name of a file that is removed at the end unless it is kept.
class TemporaryName {
 public:
  TemporaryName() = default;
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  TemporaryName(TemporaryName&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TemporaryName& operator=(TemporaryName&& other) noexcept;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName();

  /// The host path; empty when there is none.
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool empty() const { return path_.empty(); }
  /// The file stays: it has been given its place under another name.
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

struct NamedTemporary {
  Fd fd;
  TemporaryName name;
};

/// A new read-write file (mode 0600) named `prefix` and six more characters;
/// raises SystemError("mkostemp").
[[nodiscard]] NamedTemporary namedTemporaryFile(std::string_view prefix);

/// A new read-write file in `folder` that has no name once this returns:
/// unnamed from the start where the host allows, else named `prefix`... and
/// removed at once. Raises SystemError.
[[nodiscard]] Fd unnamedTemporaryFile(const std::string& folder, std::string_view prefix);

}  // namespace rotela::posix
