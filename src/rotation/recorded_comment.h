// Whether the comment write took: the archive's comment read back from its
// end record, a few bytes at the file's end, without a new listing.
#pragma once

#include <string_view>

#include "dos/file_system.h"

namespace rotela::rotation {

/// Whether the archive at `dos_path` ends with an end record whose comment
/// reads `name` as the next run's catalogue takes it (upper-cased, without
/// blanks at either end). Reads only the file's last bytes; false when it
/// cannot be read, or ends with anything else.
[[nodiscard]] bool commentNames(dos::FileSystem& files, std::string_view dos_path,
                                std::string_view name);

}  // namespace rotela::rotation
