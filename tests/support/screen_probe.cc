// Drives the console on standard output the way the program does, for tests
// that read a terminal's screen back.
//   screen_probe layout   a fixed screenful: a line, the banner, a cursor left
//                         on the last row by "a command", a 120-character item,
//                         a row of exactly 80 characters, and "tail"
//   screen_probe pause    "waiting" in bright white, then an alert's pause of 30 s
#include <unistd.h>

#include <string>
#include <string_view>

#include "app/banner.h"
#include "console/console.h"
#include "console/standard_console.h"
#include "console/terminal_keys.h"

namespace {

// Items whose every column can be told apart: "0123456789" over and over.
std::string counting(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rotela;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const auto output = console::standardConsoleOutput();
  console::Console console(*output);
  if (mode == "layout") {
    console.printText("probe");
    console.printLine("");
    rotation::Checkpoint checkpoint;
    app::showBanner(console, checkpoint);
    // What a command line might do: leave the cursor on the last row.
    [[maybe_unused]] const ssize_t put = ::write(STDOUT_FILENO, "\x1b[25;3H", 7);
    console.resync();
    console.printLine("moved");
    console.printLine(counting(120));
    console.printLine(std::string(80, 'B'));
    console.printText("tail");
    return 0;
  }
  if (mode == "pause") {
    console.setColours(console::kBrightWhite, console::kBlack);
    console.printText("waiting");
    console::PosixClock clock;
    console::TerminalKeyWatch keys;
    return keys.waitForKey(clock, clock.now() + std::chrono::seconds(30)) ? 0 : 1;
  }
  return 2;
}
