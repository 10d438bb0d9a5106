#include "app/stage_table.h"

#include <array>

#include "app/start.h"
#include "rotation/catalogue.h"
#include "rotation/finish.h"
#include "rotation/installation.h"
#include "rotation/logo_order.h"
#include "rotation/windows_files.h"

namespace rotela::app {
namespace {

// The run goes on after it, so a later step says how the run ended.
constexpr rotation::Message kBackupFailed{std::nullopt,
                                          "Unexpected error saving WIN.COM to WINCOM.SAV"};

// Whatever the code, a failure at 50 or 125 stops the run with its message,
// and one at 100 only means that there is no backup yet.
constexpr std::array kStages = {
    Stage{rotation::Label::start, readCommandLine, kReportThenFinish},
    Stage{rotation::Label::win_cnf, rotation::probeWinCnf, stopWith(rotation::kWinCnfMissing)},
    Stage{rotation::Label::backup_probe, rotation::probeBackup, {.then = rotation::Next::stage}},
    Stage{rotation::Label::win_com, rotation::probeWinCom, stopWith(rotation::kWinComMissing)},
    Stage{rotation::Label::backup,
          rotation::backupWinCom,
          {.message = kBackupFailed, .report = true}},
    Stage{rotation::Label::listing, rotation::listArchive, kReportThenFinish},
    Stage{rotation::Label::rotation, rotation::readCatalogue, kReportThenFinish},
    Stage{rotation::Label::rotation, rotation::orderAndChoose, kReportThenFinish},
    Stage{rotation::Label::rotation, rotation::installLogo, kReportThenFinish},
    // A finish that fails has been reported; trying it again could fail for
    // ever, so the run ends there.
    Stage{rotation::Label::finish,
          rotation::finishRun,
          {.report = true, .then = rotation::Next::end}},
};

}  // namespace

std::span<const Stage> stageTable() { return kStages; }

}  // namespace rotela::app
