#include "app/program.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "app/driver.h"
#include "console/standard_console.h"
#include "console/terminal_keys.h"
#include "dos/cp437.h"
#include "dos/posix_file_system.h"
#include "image/image_drive.h"
#include "rotation/command_line.h"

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

// The logo directory that the run will use, for staging an image drive.
Text logoDirOf(std::string_view tail) {
  try {
    return normaliseLogoDir(splitQuietPrefix(readCommandText(tail)).logo_dir);
  } catch (const Failure&) {
    return normaliseLogoDir("");
  }
}

int rotate(const Text& tail) {
  const std::unique_ptr<ConsoleOutput> output = standardConsoleOutput();
  Console console(*output);
  PosixFileSystem files(DosDrives::fromEnvironment());
  PosixCommandRunner runner(interpreterPath(environ));
  PosixClock clock;
  const std::unique_ptr<Speaker> speaker = speakerFromSetting(std::getenv("ROTELA_SOUND"), clock);
  TerminalKeyWatch keys;
  Services services{console, files, runner, *speaker, clock, keys};
  Run run{services, tail};
  return runRotation(run, STDOUT_FILENO);
}

}  // namespace

int runProgram(int argc, char** argv) {
  const Text tail = commandTail(argc, argv);
  return image::runOnImageDrive(logoDirOf(tail), [&] { return rotate(tail); });
}

}  // namespace rotela
