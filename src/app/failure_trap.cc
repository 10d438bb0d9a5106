#include "app/failure_trap.h"

#include <string>

#include "dos/posix_file_system.h"
#include "posix/io.h"
#include "rotation/file_note.h"

namespace rotela {

Next failureTrap(Run& run, ErrorCode code, Label label, const FailurePolicy& policy) {
  if (policy.alert) run.alert();
  if (!policy.message.text.empty()) run.host.console.printLine(policy.message.text);
  if (!policy.message.looked_for.empty())
    (void)opensOrIsNoted(run.host.files, policy.message.looked_for);
  if (policy.report) generalReport(run, code, label);
  if (policy.report) {
    run.outcome = errorOutcome(code, label);
  } else if (!policy.message.key.empty()) {
    run.outcome = Text(policy.message.key);
  }
  return policy.then;
}

Text errorOutcome(ErrorCode code, Label label) {
  return "error " + std::to_string(static_cast<int>(code)) + " at " +
         std::to_string(static_cast<int>(label));
}

void generalReport(Run& run, ErrorCode code, Label label) {
  Console& console = run.host.console;
  run.alert();
  console.printLine(" ");
  console.printText("Error = ");
  console.printNumber(static_cast<std::int16_t>(code));
  console.nextZone();
  console.printText("@ Line = ");
  console.printNumberLine(static_cast<std::int32_t>(label));
  console.printLine(" ");
}

void fatalReport(int fd, ErrorCode code, ErrorCode handling, Label label) {
  const std::string report = "\r\n" + std::string(errorMessage(code)) +
                             " in the failure trap, handling error " +
                             std::to_string(static_cast<int>(handling)) + " @ line " +
                             std::to_string(static_cast<int>(label)) + "\r\n";
  posix::writeQuietly(fd, report);
}

}  // namespace rotela
