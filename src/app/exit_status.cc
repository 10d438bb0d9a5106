#include "app/exit_status.h"

#include <string>

#include "app/driver.h"
#include "console/diagnostic.h"

namespace rotela {

bool wantsOutcomeStatus(const char* value) {
  if (!value || !*value) return false;
  if (std::string_view(value) == "outcome") return true;
  diagnose("ROTELA_EXIT_STATUS=" + std::string(value) +
           " is not outcome; the exit status is the DOS program's");
  return false;
}

int outcomeExitStatus(std::string_view outcome, int status) {
  if (status == kFatalExitStatus) return status;
  const std::string_view word = outcome.substr(0, outcome.find(' '));
  if (word == "installed") return 0;
  if (word == "image-refused" || word == "image-not-written") return kImageNotUsedStatus;
  return kNothingInstalledStatus;
}

}  // namespace rotela
