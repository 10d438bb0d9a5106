#include "app/exit_status.h"

#include <string>

#include "app/driver.h"
#include "console/diagnostic.h"
#include "rotation/outcome.h"

namespace rotela {

bool wantsOutcomeStatus(const char* value) {
  if (!value || !*value) return false;
  if (std::string_view(value) == "outcome") return true;
  console::diagnose("ROTELA_EXIT_STATUS=" + std::string(value) +
                    " is not outcome; the exit status is the DOS program's");
  return false;
}

int outcomeExitStatus(std::string_view outcome, int status) {
  if (status == kFatalExitStatus) return status;
  switch (outcomeOfLine(outcome).value_or(Outcome::error)) {
    case Outcome::installed: return 0;
    case Outcome::image_refused:
    case Outcome::image_not_written: return kImageNotUsedStatus;
    default: return kNothingInstalledStatus;
  }
}

}  // namespace rotela
