// Reading a command line by the rules of the DOS command interpreter: pipes,
// redirections, the command word and what follows it.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "dos/text.h"

namespace rotela::interpreter {

/// The commands that the interpreter carries out itself.
enum class Builtin { copy, del, echo, rem, type };

/// Where a command's standard output goes instead of the console.
struct OutputRedirection {
  dos::Text file;       ///< the DOS name as written, quotes removed
  bool append = false;  ///< ">>": added to the end rather than replacing the file
  bool operator==(const OutputRedirection&) const = default;
};

/// One command of a pipeline.
struct Command {
  dos::Text name;  ///< the command word as written
  std::optional<Builtin> builtin{};
  /// What follows the name, with the redirections taken out and every blank
  /// kept: the command tail that the command is given.
  dos::Text tail{};
  std::optional<dos::Text> input{};           ///< "<": the DOS name of the input file
  std::optional<OutputRedirection> output{};  ///< ">" or ">>"
};

enum class ParseError {
  none,
  open_quote,       ///< a double quote that is never closed
  missing_file,     ///< "<", ">" or ">>" with no file name after it
  missing_command,  ///< a pipe sign with no command before or after it
};

struct ParsedLine {
  std::vector<Command> pipeline{};  ///< empty for a line of blanks
  ParseError error = ParseError::none;
};

/// Splits a command line (code page 437) into the commands of its pipeline.
/// "|" separates the commands; "<", ">" and ">>" take the next word as a file
/// and are taken out of the command's tail, the last of a kind counting; signs
/// inside double quotes are text. The command word ends at a separator, "/" or
/// a quote; a built-in's name also ends at a full stop ("ECHO.").
[[nodiscard]] ParsedLine parseCommandLine(std::string_view line);

/// Whether `c` separates words for the interpreter: blank, tab, ",", ";", "=".
[[nodiscard]] bool isSeparator(char c);

/// The built-in command that `name` names, without regard to case.
[[nodiscard]] std::optional<Builtin> builtinNamed(std::string_view name);

/// A word of a built-in command's tail.
struct Word {
  enum class Kind { name, option, plus };
  Kind kind = Kind::name;
  dos::Text text;  ///< an option keeps its "/"
  bool operator==(const Word&) const = default;
};

/// The words of a built-in's tail, as DOS reads them: separators end a word, a
/// "/" starts an option even right after a name ("A/B"), a "+" is a word of its
/// own, and double quotes keep separators inside one word and are removed.
[[nodiscard]] std::vector<Word> splitWords(std::string_view tail);

/// The arguments that a program gets from its tail: words between blanks and
/// tabs, a double-quoted part kept as one word without its quotes.
[[nodiscard]] std::vector<dos::Text> programArguments(std::string_view tail);

}  // namespace rotela::interpreter
