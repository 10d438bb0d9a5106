// The scratch files of a run, removed when a signal ends it before its finish
// has done so.
#pragma once

#include "dos/dos_drives.h"

namespace rotela::dos {

/// Removes the entry of `name` (a file, resolved in its folder) if a signal
/// ends the program; the normal end removes it in its own way. Up to 4 names.
void removeOnEndingSignal(const HostName& name);

}  // namespace rotela::dos
