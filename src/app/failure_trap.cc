/*
 * Carries out a failure policy on the run: what is shown and sounded, the outcome line, and where
 * the run goes on. generalReport and errorOutcome put the same code and label on the screen and in
 * the status line, while fatalReport bypasses the console and writes to a descriptor.
 */
#include "app/failure_trap.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "dos/file_system.h"
#include "posix/io.h"
#include "rotation/file_note.h"

namespace rotela::app {

rotation::Next failureTrap(rotation::Run& run, dos::ErrorCode code, rotation::Label label,
                           const FailurePolicy& policy) {
  if (policy.alert) run.alert();
  if (!policy.message.text.empty()) run.host.console.printLine(policy.message.text);
  // The answer is dropped because policy.then decides where the run goes on, whether or not the
  // file opens.
  if (!policy.message.looked_for.empty())
    (void)rotation::opensOrIsNoted(run.host.files, policy.message.looked_for);
  if (policy.report) generalReport(run, code, label);
  // A report outranks the message's own outcome. With neither, run.outcome keeps its earlier
  // value, as for the backup probe, whose failure is no error.
  if (policy.report) {
    run.outcome = errorOutcome(code, label);
  } else if (policy.message.outcome) {
    run.outcome = rotation::outcomeLine(*policy.message.outcome);
  }
  return policy.then;
}

dos::Text errorOutcome(dos::ErrorCode code, rotation::Label label) {
  return rotation::outcomeLine(
      rotation::Outcome::error,
      std::to_string(static_cast<int>(code)) + " at " + std::to_string(static_cast<int>(label)));
}

void generalReport(rotation::Run& run, dos::ErrorCode code, rotation::Label label) {
  console::Console& console = run.host.console;
  run.alert();
  console.printLine(" ");
  console.printText("Error = ");
  console.printNumber(static_cast<std::int16_t>(code));
  console.nextZone();
  console.printText("@ Line = ");
  console.printNumberLine(static_cast<std::int32_t>(label));
  console.printLine(" ");
}

void fatalReport(int fd, dos::ErrorCode code, dos::ErrorCode handling, rotation::Label label) {
  // Without allocating: memory may be what ran out.
  char report[160];
  const std::string_view message = dos::errorMessage(code);
  // snprintf gives the length the whole text needs, not what fitted: for 200 it stored 159
  // characters and a NUL, hence the min below. The precision bounds the message, as a string_view
  // need not end in NUL.
  const int length = std::snprintf(report, sizeof report,
                                   "\r\n%.*s in the failure trap, handling error %d @ line %d\r\n",
                                   static_cast<int>(message.size()), message.data(),
                                   static_cast<int>(handling), static_cast<int>(label));
  if (length > 0) {
    posix::writeQuietly(fd,
                        std::string_view(report, std::min<std::size_t>(length, sizeof report - 1)));
  }
}

}  // namespace rotela::app
