#include "console/diagnostic.h"

#include <string>

#include "posix/io.h"

namespace rotela {

void diagnose(std::string_view line) {
  posix::writeQuietly(STDERR_FILENO, "rotela: " + std::string(line) + "\n");
}

}  // namespace rotela
