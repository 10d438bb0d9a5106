// The driver: runs the stage table, each stage under its checkpoint label.
#pragma once

#include "rotation/run.h"

namespace rotela::app {

/// Exit status after the fatal report.
inline constexpr int kFatalExitStatus = 255;

/// Runs the stage table from the command line to the end and gives the exit
/// status: 0, or 255 after the fatal report. `fatal_fd` is where that report goes.
[[nodiscard]] int runRotation(rotation::Run& run, int fatal_fd);

}  // namespace rotela::app
