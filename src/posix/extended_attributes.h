// The extended attributes of a file, its POSIX ACL among them, carried over to
// the file that replaces it: a user who gave another user or a group rights on
// WIN.COM, RLE.ZIP or an image keeps them after a run.
#pragma once

#include <string>
#include <vector>

namespace rotela::posix {

/// Sets on the open file `to` every extended attribute of the entry `entry` in
/// the folder open as `folder` (a link's own, never its target's) that this
/// process can read: system.posix_acl_access, user.*, and security.* or
/// trusted.* where it has the rights. Gives "NAME: reason" for each attribute that
/// could not be read or set; empty when all were kept, or the entry has none.
/// Where the host has no extended attributes, there is nothing to keep.
[[nodiscard]] std::vector<std::string> copyExtendedAttributes(int folder, const char* entry,
                                                              int to);

}  // namespace rotela::posix
