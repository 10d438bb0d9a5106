// The console and keyboard that the host offers the program.
#pragma once

#include <memory>

#include "console/console_output.h"

namespace rotela::console {

/// Standard output as the console: the screen when it is a terminal, else
/// redirected output (a file, a pipe, the null device).
[[nodiscard]] std::unique_ptr<ConsoleOutput> standardConsoleOutput();

}  // namespace rotela::console
