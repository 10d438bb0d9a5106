#include "console/diagnostic.h"

#include <unistd.h>

#include <string>

#include "dos/posix_file_system.h"

namespace rotela {

void diagnose(std::string_view line) {
  writeIgnoringFailure(STDERR_FILENO, "rotela: " + std::string(line) + "\n");
}

}  // namespace rotela
