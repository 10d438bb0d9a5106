/*
 * Runs the PKUNZIP and PKZIP commands: the arguments are converted, parsed into a command and
 * carried out, and the result becomes the exit status. Both tools make their ToolOutput first and
 * work inside dos::runTool, whose voice writes to that same output, so that a failure message
 * follows the lines already written.
 */
#include "archive/tool_run.h"

#include <cerrno>
#include <functional>

#include "archive/archive_error.h"
#include "archive/archive_tools.h"
#include "archive/command_lines.h"
#include "archive/zip_archive.h"
#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/tool_top.h"
#include "posix/io.h"
#include "posix/standard_descriptors.h"
#include "posix/system_error.h"

namespace rotela::archive {
namespace {

// Host arguments arrive as UTF-8 and are code page 437 from here on.
std::vector<dos::Text> argumentsOf(int argc, char** argv) {
  std::vector<dos::Text> arguments;
  // Starts at 1 to leave out the program's own name.
  for (int i = 1; i < argc; ++i) arguments.push_back(dos::utf8ToCp437(argv[i]));
  return arguments;
}

void showLines(ToolOutput& out, const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) out.line(line);
}

// The tools' voice: every way they give up ends in its message, after the
// lines that `out` holds, and status 1.
dos::ToolVoice voiceOf(std::string_view tool, ToolOutput& out) {
  // `say` holds a reference to `out`, so `out` must outlive the voice.
  return dos::ToolVoice{.program = tool,
                        .speech = dos::Speech::dos_output,
                        .out_of_memory = dos::errorMessage(dos::ErrorCode::out_of_memory),
                        .say = [&out](std::string_view message) { out.line(message); }};
}

// Standard input whole, or as much as shows that it is too long for a comment.
dos::Text readInput() {
  dos::Text input;
  char buffer[16 * 1024];
  // The size is tested before each read, so an endless input still stops, and the result can pass
  // the limit by at most one buffer of 16 KiB.
  while (input.size() <= kMaxCommentBytes + 2) {
    std::size_t got = 0;
    try {
      got = posix::readSome(STDIN_FILENO, buffer, sizeof buffer);
    } catch (const posix::SystemError& error) {
      throw posix::Refusal("Cannot read standard input", error);
    }
    if (got == 0) break;
    input.append(buffer, got);
  }
  return input;
}

}  // namespace

int runPkunzip(int argc, char** argv) {
  // Comes before ToolOutput, whose constructor already asks whether the descriptor is a terminal.
  posix::keepStandardDescriptors();
  ToolOutput out(STDOUT_FILENO);
  return dos::runTool(voiceOf("PKUNZIP", out), [&] {
    const ToolCommand command = parsePkunzipArguments(argumentsOf(argc, argv));
    switch (command.action) {
      // Help returns before the drives are read from the environment, which only the actions that
      // open an archive need.
      case ToolCommand::Action::help: showLines(out, pkunzipHelp()); return 0;
      case ToolCommand::Action::list:
        listArchive(dos::DosDrives::fromEnvironment(), command.archive, out);
        return 0;
      case ToolCommand::Action::extract:
        extractMember(dos::DosDrives::fromEnvironment(), command.archive, command.member, out);
        return 0;
      // Whatever is not one of the actions above shows the usage and counts as a failure.
      default: showLines(out, pkunzipUsage()); return 1;
    }
  });
}

int runPkzip(int argc, char** argv) {
  posix::keepStandardDescriptors();
  ToolOutput out(STDOUT_FILENO);
  return dos::runTool(voiceOf("PKZIP", out), [&] {
    const ToolCommand command = parsePkzipArguments(argumentsOf(argc, argv));
    switch (command.action) {
      case ToolCommand::Action::help: showLines(out, pkzipHelp()); return 0;
      case ToolCommand::Action::comment:
        // Standard input is read for this action alone, and to its end or limit before
        // recordComment starts; a failed read therefore ends the run before recordComment does
        // anything.
        recordComment(dos::DosDrives::fromEnvironment(), command.archive, readInput(), out);
        return 0;
      default: showLines(out, pkzipUsage()); return 1;
    }
  });
}

}  // namespace rotela::archive
