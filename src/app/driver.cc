#include "app/driver.h"

#include <array>
#include <new>

#include "app/banner.h"
#include "app/failure_trap.h"
#include "rotation/catalogue.h"
#include "rotation/command_line.h"
#include "rotation/installation.h"
#include "rotation/logo_order.h"
#include "rotation/windows_files.h"

namespace rotela {
namespace {

struct Stage {
  Label label;
  Next (*run)(Run&);
};

constexpr std::array kStageTable = {
    Stage{Label::start, readCommandLine},    Stage{Label::win_cnf, probeWinCnf},
    Stage{Label::backup_probe, probeBackup}, Stage{Label::win_com, probeWinCom},
    Stage{Label::backup, backupWinCom},      Stage{Label::listing, listArchive},
    Stage{Label::rotation, readCatalogue},   Stage{Label::rotation, orderAndChoose},
    Stage{Label::rotation, installLogo},     Stage{Label::finish, finishRun},
};
constexpr std::size_t kFinishRow = kStageTable.size() - 1;

constexpr std::string_view kScratchFile = "TEMP.$$$";

}  // namespace

Next readCommandLine(Run& run) {
  const CommandLine line = splitQuietPrefix(readCommandText(run.command_tail));
  run.quiet = line.quiet;
  run.logo_dir = line.logo_dir;
  if (!run.quiet) showBanner(run.host.console, run.checkpoint);
  return Next::stage;
}

Next finishRun(Run& run) {
  run.host.files.openForWriting(kScratchFile)->close();
  run.host.files.remove(kScratchFile);
  return Next::end;
}

int runRotation(Run& run, int fatal_fd) {
  std::size_t row = 0;
  for (;;) {
    run.checkpoint.set(kStageTable[row].label);
    Next next = Next::stage;
    try {
      try {
        next = kStageTable[row].run(run);
      } catch (const std::bad_alloc&) {
        raiseFailure(ErrorCode::out_of_string_space);
      }
    } catch (const Failure& failure) {
      const Label label = run.checkpoint.label();
      try {
        next = failureTrap(run, failure.code(), label);
      } catch (const Failure& fatal) {
        fatalReport(fatal_fd, fatal.code(), failure.code(), label);
        return kFatalExitStatus;
      }
      // A finish that fails has been reported; trying it again could fail for
      // ever, so the run ends here.
      if (row == kFinishRow && next == Next::finish) next = Next::end;
    }
    switch (next) {
      case Next::stage: ++row; break;
      case Next::finish: row = kFinishRow; break;
      case Next::end: return 0;
    }
  }
}

}  // namespace rotela
