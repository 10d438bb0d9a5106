/*
 * Reads the wait from the environment, falling back to 60 seconds when it is unset, empty or
 * unusable.
 */
#include "rotation/lock_wait.h"

#include <cstdlib>
#include <string>

#include "console/diagnostic.h"

namespace rotela::rotation {

std::chrono::milliseconds lockWait() {
  const char* value = std::getenv("ROTELA_LOCK_WAIT");
  if (value && *value) {
    char* end = nullptr;
    const double seconds = std::strtod(value, &end);
    // Trailing text, negatives, NaN and 1e6 or more fail here; 2.5 passes and gives 2500 ms.
    if (*end == '\0' && seconds >= 0 && seconds < 1e6) {
      return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    console::diagnose("ROTELA_LOCK_WAIT=" + std::string(value) +
                      " is not a number of seconds; using 60");
  }
  return std::chrono::seconds(60);
}

}  // namespace rotela::rotation
