// The program on the host: its services made from the real machine.
#pragma once

namespace rotela::app {

/// Runs Rotela with the host's arguments and environment; gives the exit status.
[[nodiscard]] int runProgram(int argc, char** argv);

}  // namespace rotela::app
