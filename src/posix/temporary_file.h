// Temporary files that no name reaches, so that a kill leaves nothing behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "posix/file_descriptor.h"

namespace rotela::posix {

/// The host's folder for temporary files: TMPDIR when set, else /tmp.
[[nodiscard]] std::string temporaryFolder();

/// A new read-write file (mode 0600) in the folder `path` below `folder` that
/// no name reaches (Linux's O_TMPFILE); nothing where the host has no such
/// files or refuses one for any reason.
[[nodiscard]] std::optional<FileDescriptor> openUnnamedAt(int folder, const char* path);

/// A new read-write file that lives in memory (swapped out as the host
/// needs) and that no name reaches (Linux's memfd_create); nothing where the
/// host has no such files or refuses one for any reason. `name` is for the
/// host's listings only.
[[nodiscard]] std::optional<FileDescriptor> openMemoryFile(const char* name);

/// A new read-write file in the host folder `folder` that has no name once
/// this returns: unnamed from the start where the host allows, else made as
/// `prefix` and six more characters and removed at once. Raises SystemError.
[[nodiscard]] FileDescriptor unnamedTemporaryFile(const std::string& folder,
                                                  std::string_view prefix);

}  // namespace rotela::posix
