/*
 * Sorts a subcommand's arguments into flags, values and operands in one pass from left to right,
 * knowing only the names the caller passes in.
 */
#include "logo/options.h"

#include "logo/commands.h"

namespace rotela::logo {

ParsedArguments parseArguments(const std::vector<std::string>& args, const std::set<std::string>& flags,
                               const std::set<std::string>& valued) {
  ParsedArguments parsed;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is an operand, as is everything after "--".
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // A flag written with "=" fails this test and is refused below as unknown.
    if (flags.count(name) && equals == std::string::npos) {
      parsed.flags.insert(name);
    } else if (valued.count(name)) {
      if (equals != std::string::npos) {
        parsed.values[name] = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with a leading dash. A repeated
        // option keeps its last value.
        parsed.values[name] = args[++i];
      } else {
        throw usageError(name + " needs a value");
      }
    } else {
      throw usageError("no option " + arg);
    }
  }
  return parsed;
}

}  // namespace rotela::logo
