// The checks of the Windows files that WIN.COM is rebuilt from, and the
// one-time backup of the first WIN.COM.
#pragma once

#include <string_view>

#include "layout/drive_layout.h"
#include "rotation/message.h"
#include "rotation/run.h"

namespace rotela::rotation {

using layout::kBackupPath;
using layout::kWinCnfPath;
using layout::kWinComPath;

/// The one-time backup's command line.
[[nodiscard]] dos::Text backupCommand();

/// The stops when WIN.CNF or WIN.COM cannot be opened, whatever the reason.
inline constexpr Message kWinCnfMissing{
    Outcome::win_cnf_missing, "Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!", kWinCnfPath};
inline constexpr Message kWinComMissing{Outcome::win_com_missing,
                                        "Cannot find WIN.COM -- aborting!", kWinComPath};

/// Opens the file for reading and closes it at once; raises the opening's code.
void probeFile(dos::FileSystem& files, std::string_view dos_path);

/// Label 50: WIN.CNF must be there.
Next probeWinCnf(Run& run);
/// Label 100: whether the backup is there already.
Next probeBackup(Run& run);
/// Label 125: WIN.COM must be there.
Next probeWinCom(Run& run);
/// Label 150: unless the backup was found, says so and copies WIN.COM to WINCOM.SAV.
Next backupWinCom(Run& run);

}  // namespace rotela::rotation
