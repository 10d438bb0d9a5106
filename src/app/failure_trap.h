// The failure trap: one place that carries out what a stage's row says a
// failure there does.
#pragma once

#include "rotation/message.h"
#include "rotation/run.h"

namespace rotela::app {

/// What the trap does with a failure, in this order: the alert, a line of its
/// own, the general report (which sounds the alert itself); then where the
/// run goes on.
struct FailurePolicy {
  bool alert = false;
  rotation::Message message{};
  bool report = false;
  rotation::Next then = rotation::Next::finish;
};

/// The general report, then the finish: what every label without a stop of
/// its own does.
inline constexpr FailurePolicy kReportThenFinish{.report = true};

/// The alert and a message, then the end without the finish.
[[nodiscard]] constexpr FailurePolicy stopWith(rotation::Message message) {
  return {.alert = true, .message = message, .then = rotation::Next::end};
}

/// Handles a failure raised under `label` as `policy` says and gives where the
/// run goes on. A failure raised while handling escapes to the caller for the
/// fatal report.
[[nodiscard]] rotation::Next failureTrap(rotation::Run& run, dos::ErrorCode code,
                                         rotation::Label label, const FailurePolicy& policy);

/// The status line of a failure that the general report shows: "error 53 at 300".
[[nodiscard]] dos::Text errorOutcome(dos::ErrorCode code, rotation::Label label);

/// The alert, then a blank line, the line "Error = " code "@ Line = " label,
/// and a blank line.
void generalReport(rotation::Run& run, dos::ErrorCode code, rotation::Label label);

/// The report of a failure inside the trap, written straight to standard
/// output: a line end, the code's message and where it arose, a line end.
void fatalReport(int fd, dos::ErrorCode code, dos::ErrorCode handling, rotation::Label label);

}  // namespace rotela::app
