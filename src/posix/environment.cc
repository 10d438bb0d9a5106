/*
 * Copies an environment entry before overwriting it, and keeps an unset entry apart from an empty
 * one so that each is restored as it was.
 */
#include "posix/environment.h"

#include <stdlib.h>

namespace rotela::posix {

ScopedEnvironmentEntry::ScopedEnvironmentEntry(std::string name, const std::string& value)
    : name_(std::move(name)) {
  if (const char* was = ::getenv(name_.c_str())) saved_ = was;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironmentEntry::~ScopedEnvironmentEntry() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace rotela::posix
