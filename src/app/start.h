// The start of a run: the command line and the banner.
#pragma once

#include "rotation/run.h"

namespace rotela::app {

/// Label 0: reads the command text and the quiet prefix, and shows the banner
/// unless the run is quiet.
rotation::Next readCommandLine(rotation::Run& run);

}  // namespace rotela::app
