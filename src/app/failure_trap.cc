#include "app/failure_trap.h"

#include <string>

#include "dos/posix_file_system.h"
#include "posix/io.h"

namespace rotela {

Next failureTrap(Run& run, ErrorCode code, Label label) {
  run.error_code = code;
  Console& console = run.host.console;
  Next next = Next::finish;
  switch (label) {
    case Label::win_cnf:
      run.alert();
      console.printLine("Cannot find \\WINDOWS\\SYSTEM\\WIN.CNF -- aborting!");
      next = Next::end;
      break;
    case Label::backup_probe: next = Next::stage; break;
    case Label::win_com:
      run.alert();
      console.printLine("Cannot find WIN.COM -- aborting!");
      next = Next::end;
      break;
    case Label::backup:
      console.printLine("Unexpected error saving WIN.COM to WINCOM.SAV");
      generalReport(run, code, label);
      break;
    default: generalReport(run, code, label); break;
  }
  run.error_code = ErrorCode{};
  return next;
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
