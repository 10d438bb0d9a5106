#include "app/start.h"

#include "app/banner.h"
#include "rotation/command_line.h"

namespace rotela {

Next readCommandLine(Run& run) {
  const CommandLine& line = run.command_line.settings();
  run.quiet = line.quiet;
  run.logo_dir = line.logo_dir;
  if (!run.quiet) showBanner(run.host.console, run.checkpoint);
  return Next::stage;
}

}  // namespace rotela
