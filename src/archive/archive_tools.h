// What the archive tools do: list an archive, extract a member, record a
// comment. Each gives up (giveUp) with its message.
#pragma once

#include <string_view>

#include "archive/tool_output.h"
#include "dos/dos_drives.h"
#include "dos/text.h"

namespace rotela::archive {

/// Writes the verbose listing of the archive named by the DOS path `archive`
/// (".ZIP" added when it has no extension).
void listArchive(const dos::DosDrives& drives, std::string_view archive, ToolOutput& out);

/// Writes the member named `member` into the current directory under its name
/// without folders, replacing a file of that name. The member is matched
/// without regard to case by its full stored name, else by its name without
/// folders. A hostile stored name is refused; nothing is written unless the
/// member was read whole and its CRC-32 checked.
void extractMember(const dos::DosDrives& drives, std::string_view archive, std::string_view member,
                   ToolOutput& out);

/// Standard input as the comment: the bytes as given, less one final line end
/// (CR LF, LF or CR).
[[nodiscard]] dos::Text commentFromInput(std::string_view input);

/// Makes `input`, less its final line end, the comment of the archive. Every
/// member is copied as it is; a read-only archive is refused; the archive is
/// replaced only once the new one is whole.
void recordComment(const dos::DosDrives& drives, std::string_view archive, std::string_view input,
                   ToolOutput& out);

}  // namespace rotela::archive
