/*
 * Walks the stage table one row at a time, setting the checkpoint label before each stage and
 * letting the stage's answer pick the next row. A failure goes through failureTrap, whose answer
 * steers the same loop; a failure inside the trap ends the run with the fatal report.
 */
#include "app/driver.h"

#include <new>
#include <optional>

#include "app/failure_trap.h"
#include "app/stage_table.h"
#include "rotation/outcome.h"

namespace rotela::app {

int runRotation(rotation::Run& run, int fatal_fd) {
  const std::span<const Stage> stages = stageTable();
  // Next::finish jumps to this index, so the finish must stay the table's last row.
  const std::size_t finish_row = stages.size() - 1;
  std::size_t row = 0;
  for (;;) {
    const Stage& stage = stages[row];
    run.checkpoint.set(stage.label);
    rotation::Next next = rotation::Next::stage;
    try {
      // The inner try turns an allocation failure into a dos::Failure for the outer catch; a
      // handler beside it on the same try could not catch what this one raises.
      try {
        next = stage.run(run);
      } catch (const std::bad_alloc&) {
        dos::raiseFailure(dos::ErrorCode::out_of_string_space);
      }
    } catch (const dos::Failure& failure) {
      const rotation::Label label = run.checkpoint.label();
      // Under label 16000 the alert or the banner's tag failed on
      // behalf of the row: that is the general report and the finish.
      const FailurePolicy& policy = label == stage.label ? stage.on_failure : kReportThenFinish;
      std::optional<dos::ErrorCode> fatal;
      try {
        next = failureTrap(run, failure.code(), label, policy);
      } catch (const dos::Failure& trap_failure) {
        fatal = trap_failure.code();
      } catch (const std::bad_alloc&) {
        fatal = dos::ErrorCode::out_of_string_space;  // as a stage's allocation failure reads
      }
      if (fatal) {
        fatalReport(fatal_fd, *fatal, failure.code(), label);
        try {
          run.outcome =
              rotation::outcomeLine(rotation::Outcome::fatal, errorOutcome(*fatal, label));
        } catch (const std::bad_alloc&) {
          // Clearing needs no memory, so the run still ends with the fatal status, only without an
          // outcome line.
          run.outcome.clear();
        }
        return kFatalExitStatus;
      }
    }
    switch (next) {
      case rotation::Next::stage: ++row; break;
      case rotation::Next::finish: row = finish_row; break;
      case rotation::Next::end: return 0;
    }
  }
}

}  // namespace rotela::app
