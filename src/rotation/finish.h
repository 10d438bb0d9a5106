// The finish: the last stage of every run that does not stop early.
#pragma once

#include <string_view>

#include "layout/drive_layout.h"
#include "rotation/run.h"

namespace rotela::rotation {

/// The scratch file in the current directory that the listing is written to.
using layout::kScratchFile;

/// Label 16000: creates, closes and deletes TEMP.$$$, then ends, so that the
/// delete finds a file even when no listing was written.
Next finishRun(Run& run);

}  // namespace rotela::rotation
