#include "console/standard_console.h"

#include <unistd.h>

#include "console/redirected_output.h"
#include "console/terminal_output.h"

namespace rotela {

std::unique_ptr<ConsoleOutput> standardConsoleOutput() {
  if (::isatty(STDOUT_FILENO)) return std::make_unique<TerminalOutput>(STDOUT_FILENO);
  return std::make_unique<RedirectedOutput>(STDOUT_FILENO);
}

}  // namespace rotela
