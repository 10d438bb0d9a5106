// The status file: how a run ended, as one line for scripts (ROTELA_STATUS).
#pragma once

#include <string_view>

namespace rotela::app {

/// Writes `outcome` and a line end as the whole of what host path `host_path`
/// names (writeUserFile: a regular file put in place only when whole, a
/// device or FIFO written in place). A failure is noted on standard error and
/// changes nothing else.
void writeStatusFile(const char* host_path, std::string_view outcome);

}  // namespace rotela::app
