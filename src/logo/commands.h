// The subcommands of rotela-logo. Each takes the arguments after its own name
// and gives the exit status; a failure is raised as LogoError or UsageError.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace rotela::logo {

using Arguments = std::vector<std::string>;

/// A command line that the subcommand cannot take; main shows the usage.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

int runMake(const Arguments& args);
int runShow(const Arguments& args);
int runCheck(const Arguments& args);
int runAdd(const Arguments& args);
int runCurrent(const Arguments& args);
int runRemove(const Arguments& args);
int runRename(const Arguments& args);

/// The usage text of the program.
[[nodiscard]] std::string usageText();

}  // namespace rotela::logo
