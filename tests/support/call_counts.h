// What the build's rotela_failing_call (tests/support/failing_call.cc) says
// with ROTELA_TEST_FAIL_CALL=count: how often a run made each call of the table.
#pragma once

#include <map>
#include <regex>
#include <string>

namespace rotela::test {

/// The counts in `errors`, a run's standard error: "calls: NAME N" lines.
inline std::map<std::string, int> callCounts(const std::string& errors) {
  std::map<std::string, int> calls;
  const std::regex line("calls: ([a-z_0-9]+) ([0-9]+)");
  for (auto it = std::sregex_iterator(errors.begin(), errors.end(), line);
       it != std::sregex_iterator(); ++it) {
    calls[(*it)[1]] = std::stoi((*it)[2]);
  }
  return calls;
}

}  // namespace rotela::test
