/*
 * Picks the console output by testing standard output: a terminal gets TerminalOutput, anything
 * else RedirectedOutput at its default 80 columns.
 */
#include "console/standard_console.h"

#include "console/redirected_output.h"
#include "console/terminal_output.h"
#include "posix/files.h"
#include "posix/io.h"

namespace rotela::console {

std::unique_ptr<ConsoleOutput> standardConsoleOutput() {
  if (posix::isTerminal(STDOUT_FILENO)) return std::make_unique<TerminalOutput>(STDOUT_FILENO);
  return std::make_unique<RedirectedOutput>(STDOUT_FILENO);
}

}  // namespace rotela::console
