// Running the commands of a command line with their pipes and redirections.
#pragma once

#include <vector>

#include "interpreter/builtins.h"
#include "interpreter/command_parser.h"

namespace rotela::interpreter {

/// Runs the commands of `pipeline` one after the other, as DOS does: each
/// command's output goes through an unnamed temporary file, outside the
/// drives, into the next one's input, so that a built-in can feed a program.
/// Before anything runs, every command is looked up and every redirection
/// resolved; an unknown command or a path that leaves the drive runs nothing,
/// and its message goes to `io`'s output, unless the failing command's output
/// is the null device. A built-in's own messages go to its standard output.
/// Returns the last command's exit status.
[[nodiscard]] int runPipeline(const std::vector<Command>& pipeline, dos::FileSystem& files,
                              StageIo io);

}  // namespace rotela::interpreter
