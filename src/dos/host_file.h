// Opening, making and deleting the file that a resolved DOS name gives, always
// beneath its drive's folder: a link is followed only while it stays inside,
// and a file is never written through one.
#pragma once

#include "dos/dos_drives.h"
#include "posix/file_descriptor.h"
#include "posix/files.h"

namespace rotela::dos {

/// Opens the existing file `name` with `flags` (O_RDONLY, posix::kHandleFlags
/// ...): 53 when it is missing, 75 for a folder, refused access or a link that
/// leads out of the drive.
[[nodiscard]] posix::FileDescriptor openExisting(const HostName& name, int flags);

/// Opens `name` for writing, creating it (in upper case, as resolved) when it
/// is missing. A link in the way, symbolic or hard, is replaced by a new file
/// rather than written through; otherwise the file is emptied, or with
/// `append` written at its end (where a link in the way is followed only
/// inside the drive, and a hard-linked file is refused). 75 for a read-only
/// file or a folder, else the code of the host's refusal.
[[nodiscard]] posix::FileDescriptor openForWriting(const HostName& name, bool append);

/// Whether the host permissions give no write access to the entry (a link's
/// own, not where it leads), as the DOS read-only attribute: for root too,
/// who would otherwise write anything.
[[nodiscard]] bool isReadOnly(const HostName& name, const struct stat& st);

/// Deletes the entry: 53 when it is missing or a folder, 75 for a read-only
/// file, else the code of the host's refusal.
void removeEntry(const HostName& name);

}  // namespace rotela::dos
