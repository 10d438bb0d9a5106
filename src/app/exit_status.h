// The exit status that a launcher can trust (ROTELA_EXIT_STATUS=outcome),
// made from how the run ended; without the setting the DOS program's.
#pragma once

#include <string_view>

namespace rotela::app {

/// Exit statuses under ROTELA_EXIT_STATUS=outcome (255 stays the fatal report's).
inline constexpr int kNothingInstalledStatus = 1;
inline constexpr int kImageNotUsedStatus = 2;

/// Whether the setting's `value` asks for the outcome's exit status; null or
/// empty: no. Any other value than "outcome" is warned of on standard error.
[[nodiscard]] bool wantsOutcomeStatus(const char* value);

/// The exit status for the status file's line `outcome` of a run that gave
/// `status`: 255 stays; 0 when a logo was installed, 2 when an image drive was
/// refused or not written back, else 1 (nothing installed).
[[nodiscard]] int outcomeExitStatus(std::string_view outcome, int status);

}  // namespace rotela::app
