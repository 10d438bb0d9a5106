// The failure trap: one place that decides, by the label alone, how a run goes
// on after a failure.
#pragma once

#include "rotation/run.h"

namespace rotela {

/// Handles a failure raised under `label`: the stopping messages at 50 and 125,
/// nothing at 100, else the general report (after its own message at 150).
/// A failure raised while handling escapes to the caller for the fatal report.
[[nodiscard]] Next failureTrap(Run& run, ErrorCode code, Label label);

/// The alert, then a blank line, the line "Error = " code "@ Line = " label,
/// and a blank line.
void generalReport(Run& run, ErrorCode code, Label label);

/// The report of a failure inside the trap, written straight to standard
/// output: a line end, the code's message and where it arose, a line end.
void fatalReport(int fd, ErrorCode code, ErrorCode handling, Label label);

}  // namespace rotela
