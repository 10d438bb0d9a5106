// A new comment for an archive without rewriting it. The comment is the last
// thing in a ZIP file, right after the fixed 22 bytes of the end of central
// directory record, whose last field is the comment's length. So a copy of the
// bytes before that field, then the new length and comment, is the archive
// with its new comment and every other byte as it was. This leaves the
// archive's layout to the reader (it has read and checked it already) and
// only confirms that the file ends with the record it read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_drives.h"

namespace rotela::archive {

/// Puts a copy of the archive in the resolved file `host`, with `new_comment`
/// in place of `old_comment`, in the archive's place once it is whole (the
/// copy is a clone of the file where the file system can share its blocks).
/// `old_comment` and `member_count` are what the reader found. Returns false, with
/// nothing written, when the file does not end with an end record that holds
/// them (bytes after the comment, a changed file): then only a whole new
/// archive will do. Raises the host layer's code when the copy cannot be
/// written, with the archive as it was.
[[nodiscard]] bool replaceCommentOnly(const dos::HostName& host, std::string_view old_comment,
                                      std::uint64_t member_count, std::string_view new_comment);

}  // namespace rotela::archive
