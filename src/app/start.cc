/*
 * Copies the parsed settings into the run, then shows the banner; quiet must be set first because
 * it decides whether the banner appears.
 */
#include "app/start.h"

#include "app/banner.h"
#include "rotation/command_line.h"

namespace rotela::app {

rotation::Next readCommandLine(rotation::Run& run) {
  const rotation::CommandLine& line = run.command_line.settings();
  run.quiet = line.quiet;
  run.logo_dir = line.logo_dir;
  if (!run.quiet) showBanner(run.host.console, run.checkpoint);
  return rotation::Next::stage;
}

}  // namespace rotela::app
