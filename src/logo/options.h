// The options of a subcommand: flags, options with a value, and operands.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace rotela::logo {

struct ParsedArguments {
  std::vector<std::string> operands;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  [[nodiscard]] bool has(const std::string& flag) const { return flags.count(flag) > 0; }
};

/// Splits `args` into `flags` (no value), `valued` options ("-o X", "--palette=X"
/// or "--palette X") and operands; "--" ends the options. Raises usageError for
/// an unknown option or a missing value.
[[nodiscard]] ParsedArguments parseArguments(const std::vector<std::string>& args,
                                             const std::set<std::string>& flags,
                                             const std::set<std::string>& valued);

}  // namespace rotela::logo
