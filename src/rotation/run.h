// One run of the rotation: the services it uses and the state it keeps.
#pragma once

#include <vector>

#include "console/console.h"
#include "dos/dos_error.h"
#include "dos/file_system.h"
#include "dos/text.h"
#include "rotation/checkpoint.h"
#include "rotation/command_line.h"
#include "runner/command_runner.h"
#include "sound/alert.h"

namespace rotela::rotation {

/// What the machine provides to a run.
struct Services {
  console::Console& console;
  dos::FileSystem& files;
  runner::CommandRunner& runner;
  sound::Speaker& speaker;
  console::Clock& clock;
  console::KeyWatch& keys;
};

/// Where the run goes on after a stage or the failure trap.
enum class Next {
  stage,   ///< the next row of the stage table
  finish,  ///< the finish, which removes TEMP.$$$
  end,     ///< the end of the program, without the finish
};

/// The state of one run; nothing of it outlives the run.
struct Run {
  Services& host;
  /// The command line, read from the arguments after the program's name.
  CommandLineRead command_line;
  bool quiet = false;
  dos::Text logo_dir{};
  bool backup_found = false;
  std::vector<dos::Text> logo_names{};
  dos::Text last_logo{};
  dos::Text chosen_logo{};
  Checkpoint checkpoint{};
  /// How the run ended, as the status file's line: set by the stage or the
  /// trap that decides it, the last one standing.
  dos::Text outcome{};

  /// Sounds the alert under label 16000.
  void alert() {
    FinishLabelScope label(checkpoint);
    sound::soundAlert(host.speaker, host.clock, host.keys);
  }
  /// Runs one command line through the interpreter.
  void command(std::string_view text) { runner::runCommand(host.runner, host.console, text); }
};

}  // namespace rotela::rotation
