#include "app/program.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "app/driver.h"
#include "console/standard_console.h"
#include "dos/cp437.h"
#include "dos/posix_file_system.h"

extern char** environ;

namespace rotela {
namespace {

// The arguments after the program's name, joined by single blanks, in code page 437.
Text commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return utf8ToCp437(tail);
}

}  // namespace

int runProgram(int argc, char** argv) {
  const std::unique_ptr<ConsoleOutput> output = standardConsoleOutput();
  Console console(*output);
  PosixFileSystem files(DosDrives::fromEnvironment());
  PosixCommandRunner runner(interpreterPath(environ));
  const TimeSource time = timeFromSetting(std::getenv("ROTELA_TEST_CLOCK"));
  const std::unique_ptr<Speaker> speaker =
      speakerFromSetting(std::getenv("ROTELA_SOUND"), *time.clock);
  Services services{console, files, runner, *speaker, *time.clock, *time.keys};
  Run run{services, commandTail(argc, argv)};
  return runRotation(run, STDOUT_FILENO);
}

}  // namespace rotela
