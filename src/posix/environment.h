// The program's own environment, changed only for a library that takes a
// setting from nowhere else, and only for a moment.
#pragma once

#include <optional>
#include <string>

namespace rotela::posix {

/// Sets the entry `name` of the program's environment to `value` while it
/// lives, then puts back what was there (or nothing). For a library's start,
/// before other threads read the environment; a child's entries go through
/// spawn instead.
class ScopedEnvironmentEntry {
 public:
  ScopedEnvironmentEntry(std::string name, const std::string& value);
  ~ScopedEnvironmentEntry();
  ScopedEnvironmentEntry(const ScopedEnvironmentEntry&) = delete;
  ScopedEnvironmentEntry& operator=(const ScopedEnvironmentEntry&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace rotela::posix
