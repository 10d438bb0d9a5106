// Reading and writing whole host files for the logo tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_drives.h"

namespace rotela::logo {

/// The bytes of host file `path`; raises a refusal naming the file and why.
[[nodiscard]] std::string readHostFile(const std::string& path);

/// Writes `bytes` where host path `path` leads (writeUserFile: a device or FIFO
/// in place, a regular file beside it first, put in place only when whole);
/// raises a refusal naming the file and why.
void writeHostFile(const std::string& path, std::string_view bytes);

/// Writes `bytes` as the new host file `path` the same way; raises a refusal
/// when a file of that name (in any case) is already there, which is kept.
void writeNewHostFile(const std::string& path, std::string_view bytes);

/// Whether host file `path` is there (a link counts, wherever it leads).
[[nodiscard]] bool hostFileExists(const std::string& path);

/// The names in host folder `folder`; none when it cannot be listed.
[[nodiscard]] std::vector<std::string> listFolderNames(const std::string& folder);

/// At most `limit_bytes` of the file `name` from its start, opened as a
/// resolved name (beneath its drive); its whole size to `size_bytes` when
/// given. Raises a refusal naming `shown` when it cannot be read.
[[nodiscard]] std::string readFileStart(const dos::HostName& name, const std::string& shown,
                                        std::size_t limit_bytes, std::size_t* size_bytes = nullptr);

/// The file name of a host path without its folders.
[[nodiscard]] std::string fileNameOf(const std::string& path);

}  // namespace rotela::logo
