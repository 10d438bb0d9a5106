// Member names: their code page 437 form, how a name given on the command line
// finds a member, and which stored names are refused for extraction.
#pragma once

#include <string_view>

#include "dos/text.h"

namespace rotela::archive {

/// The code page 437 form of a member name, from libzip's raw name and its
/// UTF-8 reading under the strict rules: when both agree the name is UTF-8 (or
/// plain ASCII) and is turned into code page 437; otherwise the raw bytes are
/// code page 437 already.
[[nodiscard]] Text memberNameCp437(std::string_view raw, std::string_view strict_utf8);

/// The name without its folders: what follows the last "/" or "\".
[[nodiscard]] std::string_view baseName(std::string_view name);

/// Whether a stored name is a folder entry (it ends in a separator).
[[nodiscard]] bool isFolderName(std::string_view name);

/// Whether two member names are the same when letter case (a to z) and the
/// two separators "/" and "\" do not count.
[[nodiscard]] bool sameMemberName(std::string_view a, std::string_view b);

/// Why a stored name must not be extracted, or empty when it may: a ".."
/// component, a drive ("C:", or a colon anywhere), a root ("/x", "\x") or a
/// backslash path.
[[nodiscard]] std::string_view hostileReason(std::string_view name);

}  // namespace rotela::archive
