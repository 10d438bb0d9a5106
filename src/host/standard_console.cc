/*
 * Chooses how standard output is written: as a terminal with glyphs and colours, or as plain
 * redirected bytes.
 */
#include "host/standard_console.h"

#include <unistd.h>

#include "host/redirected_output.h"
#include "host/terminal_output.h"

namespace rotela {

std::unique_ptr<ConsoleOutput> standardConsoleOutput() {
  if (::isatty(STDOUT_FILENO)) return std::make_unique<TerminalOutput>(STDOUT_FILENO);
  return std::make_unique<RedirectedOutput>(STDOUT_FILENO);
}

}  // namespace rotela
