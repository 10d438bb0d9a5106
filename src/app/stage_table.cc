#include "app/stage_table.h"

#include <array>

#include "app/start.h"
#include "rotation/catalogue.h"
#include "rotation/finish.h"
#include "rotation/installation.h"
#include "rotation/logo_order.h"
#include "rotation/windows_files.h"

namespace rotela {
namespace {

// The run goes on after it, so a later step says how the run ended.
constexpr Message kBackupFailed{std::nullopt, "Unexpected error saving WIN.COM to WINCOM.SAV"};

// Whatever the code, a failure at 50 or 125 stops the run with its message,
// and one at 100 only means that there is no backup yet.
constexpr std::array kStages = {
    Stage{Label::start, readCommandLine, kReportThenFinish},
    Stage{Label::win_cnf, probeWinCnf, stopWith(kWinCnfMissing)},
    Stage{Label::backup_probe, probeBackup, {.then = Next::stage}},
    Stage{Label::win_com, probeWinCom, stopWith(kWinComMissing)},
    Stage{Label::backup, backupWinCom, {.message = kBackupFailed, .report = true}},
    Stage{Label::listing, listArchive, kReportThenFinish},
    Stage{Label::rotation, readCatalogue, kReportThenFinish},
    Stage{Label::rotation, orderAndChoose, kReportThenFinish},
    Stage{Label::rotation, installLogo, kReportThenFinish},
    // A finish that fails has been reported; trying it again could fail for
    // ever, so the run ends there.
    Stage{Label::finish, finishRun, {.report = true, .then = Next::end}},
};

}  // namespace

std::span<const Stage> stageTable() { return kStages; }

}  // namespace rotela
