// Member names: their code page 437 form, how a name given on the command line
// finds a member, and which stored names are refused for extraction.
#pragma once

#include <optional>
#include <string_view>

#include "dos/text.h"

namespace rotela::archive {

/// The code page 437 form of the stored name `raw`: turned from UTF-8 when the
/// entry flags it as UTF-8 (`utf8_flag`), or when its extra fields `extra`
/// hold Info-ZIP's Unicode path field for these very bytes (then that field's
/// name is taken); otherwise the bytes are code page 437 already. None when a
/// name flagged as UTF-8 is not UTF-8, which makes the directory damaged.
[[nodiscard]] std::optional<dos::Text> memberNameCp437(std::string_view raw, bool utf8_flag,
                                                       std::string_view extra);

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
