/*
 * Sorts the way a run ended into the exit status a launcher asked for, by reading the status line
 * back into its outcome. The fatal status passes through before the line is looked at.
 */
#include "app/exit_status.h"

#include <string>

#include "app/driver.h"
#include "console/diagnostic.h"
#include "rotation/outcome.h"

namespace rotela::app {

bool wantsOutcomeStatus(const char* value) {
  if (!value || !*value) return false;
  if (std::string_view(value) == "outcome") return true;
  console::diagnose("ROTELA_EXIT_STATUS=" + std::string(value) +
                    " is not outcome; the exit status is the DOS program's");
  return false;
}

int outcomeExitStatus(std::string_view outcome, int status) {
  if (status == kFatalExitStatus) return status;
  // A line that cannot be read back counts as an error, so it gives 1 and not 0.
  switch (rotation::outcomeOfLine(outcome).value_or(rotation::Outcome::error)) {
    case rotation::Outcome::installed: return 0;
    case rotation::Outcome::image_refused:
    case rotation::Outcome::image_not_written: return kImageNotUsedStatus;
    default: return kNothingInstalledStatus;
  }
}

}  // namespace rotela::app
