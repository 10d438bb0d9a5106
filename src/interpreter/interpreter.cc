/*
 * Runs one command line from the program's arguments to an exit status. interpret joins the
 * arguments with commandText, parses the text and hands the pipeline to runPipeline, and a missing
 * "/C" or a syntax error ends it with status 1. runInterpreter wraps this in dos::runTool with the
 * messages of this program. The text is turned into code page 437 before it is parsed, so the
 * parser works on single-byte characters.
 */
#include "interpreter/interpreter.h"

#include "dos/cp437.h"
#include "dos/dos_error.h"
#include "dos/file_system.h"
#include "dos/tool_top.h"
#include "interpreter/command_parser.h"
#include "interpreter/messages.h"
#include "interpreter/pipeline.h"
#include "posix/io.h"
#include "posix/standard_descriptors.h"

namespace rotela::interpreter {

std::optional<dos::Text> commandText(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  const std::string_view first = arguments[0];
  if (first.size() < 2 || !dos::sameIgnoringCase(first.substr(0, 2), "/C")) return std::nullopt;
  // "/Ccopy a b" is read as "/C copy a b".
  std::string text(first.substr(2));
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // No blank is added in front of the first piece after a bare "/C", so "/C" "copy" and "/Ccopy"
    // give the same text.
    if (i > 1 || !text.empty()) text += ' ';
    text += arguments[i];
  }
  return dos::utf8ToCp437(text);
}

constexpr std::string_view kHelp[] = {
    "COMMAND for Rotela: runs one DOS command line.",
    "",
    "Usage: COMMAND /C TEXT",
    "",
    "TEXT is read as DOS reads a command line: pipes (|), redirection (<, >, >>),",
    "NUL and CON, and the built-in commands COPY (with /A, /B and + to join files),",
    "ECHO, DEL, ERASE, TYPE and REM. Other commands are programs found in this",
    "program's own folder, then on PATH. Paths lie on the DOS drives that",
    "DOSDRIVE and DOSDRIVE_C, DOSDRIVE_D, ... give; none leaves its drive.",
    "Exit status: 0, or 1 when the command failed.",
};

namespace {

int interpret(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "/?") {
    for (std::string_view line : kHelp) writeLine(STDOUT_FILENO, line);
    return 0;
  }
  const std::optional<dos::Text> text =
      commandText(std::vector<std::string>(argv + 1, argv + argc));
  if (!text) {
    writeLine(STDOUT_FILENO, "Usage: command /C TEXT");
    return 1;
  }
  const ParsedLine line = parseCommandLine(*text);
  // An empty line is no error here: it passes with an empty pipeline, for which runPipeline
  // returns 0.
  if (line.error != ParseError::none) {
    writeLine(STDOUT_FILENO, "Syntax error");
    return 1;
  }
  dos::FileSystem files(dos::DosDrives::fromEnvironment());
  return runPipeline(line.pipeline, files, StageIo{});
}

}  // namespace

int runInterpreter(int argc, char** argv) {
  // Comes before any file is opened here, as a new descriptor takes the lowest free number, which
  // may be 0, 1 or 2.
  posix::keepStandardDescriptors();
  // Out of memory as COMMAND.COM says it.
  const dos::ToolVoice voice{.program = "command",
                             .speech = dos::Speech::dos_output,
                             .failure_message = dosMessage,
                             .out_of_memory = "Insufficient memory"};
  return dos::runTool(voice, [&] { return interpret(argc, argv); });
}

}  // namespace rotela::interpreter
