/*
 * Turns the text of a command line into commands, and a command's tail into words or arguments.
 * parseCommandLine cuts the line at its pipes, then for each piece takeRedirections moves the file
 * names into the Command and takeName splits what remains into name and tail. The quote check in
 * splitAtPipes comes first because the later steps rely on paired quotes. splitWords and
 * programArguments work on a finished tail: the first by the rules of the built-ins, the second
 * for programs, which get a more literal reading.
 */
#include "interpreter/command_parser.h"

#include <array>
#include <utility>

namespace rotela::interpreter {
namespace {

constexpr std::array<std::pair<std::string_view, Builtin>, 6> kBuiltins = {{
    {"COPY", Builtin::copy},
    {"DEL", Builtin::del},
    {"ERASE", Builtin::del},
    {"ECHO", Builtin::echo},
    {"REM", Builtin::rem},
    {"TYPE", Builtin::type},
}};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The command line cut into the texts of its commands at the pipe signs that
// stand outside quotes; std::nullopt when a quote is left open.
std::optional<std::vector<std::string_view>> splitAtPipes(std::string_view line) {
  std::vector<std::string_view> stages;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '|' && !quoted) {
      stages.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  if (quoted) return std::nullopt;
  // The piece after the last sign is pushed even when empty, so "A|" gives "A" and an empty piece,
  // and parseCommandLine can report the missing command.
  stages.push_back(line.substr(start));
  return stages;
}

// Takes the redirections out of one command's text into `command`; what is
// left of the text goes to `rest`.
ParseError takeRedirections(std::string_view text, Command& command, dos::Text& rest) {
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '<' && c != '>')) {
      rest += c;
      ++i;
      continue;
    }
    const bool is_input = c == '<';
    bool append = false;
    ++i;
    if (!is_input && i < text.size() && text[i] == '>') {
      append = true;
      ++i;
    }
    while (i < text.size() && isBlank(text[i])) ++i;
    dos::Text file;
    bool file_quoted = false;
    for (; i < text.size(); ++i) {
      const char f = text[i];
      if (f == '"') {
        file_quoted = !file_quoted;
        continue;
      }
      // The separator is not consumed and goes to `rest`, so "TYPE<A B" leaves "TYPE B".
      if (!file_quoted && (isSeparator(f) || f == '<' || f == '>')) break;
      file += f;
    }
    // DOS drops a colon that ends the name: "NUL:" is the device, "T.TXT:" the file T.TXT.
    if (file.size() > 1 && file.back() == ':') file.pop_back();
    if (file.empty()) return ParseError::missing_file;
    if (is_input) {
      command.input = std::move(file);
    } else {
      command.output = OutputRedirection{std::move(file), append};
    }
  }
  return ParseError::none;
}

// Splits what is left of a command's text into its name and its tail; false
// when there is no command word at all.
bool takeName(std::string_view rest, Command& command) {
  std::size_t start = 0;
  while (start < rest.size() && isSeparator(rest[start])) ++start;
  if (start == rest.size()) return false;
  std::size_t end = start;
  if (rest[start] == '"') {
    // The closing quote is there: pieces are cut outside quotes, and takeRedirections removes
    // quotes in pairs.
    end = rest.find('"', start + 1);
    command.name = dos::Text(rest.substr(start + 1, end - start - 1));
    ++end;
  } else {
    // The first character is taken whatever it is, so a leading "/" belongs to the name and the
    // name is not empty.
    end = start + 1;
    while (end < rest.size() && !isSeparator(rest[end]) && rest[end] != '/' && rest[end] != '"')
      ++end;
    command.name = dos::Text(rest.substr(start, end - start));
    // "ECHO.hi" becomes name "ECHO" and tail ".hi", where runEcho finds its full stop; "FOO.EXE"
    // stays whole because FOO is no built-in.
    const std::size_t dot = command.name.find('.');
    if (dot != dos::Text::npos && builtinNamed(std::string_view(command.name).substr(0, dot))) {
      end = start + dot;
      command.name.resize(dot);
    }
  }
  command.builtin = builtinNamed(command.name);
  command.tail = dos::Text(rest.substr(end));
  return true;
}

}  // namespace

bool isSeparator(char c) { return isBlank(c) || c == ',' || c == ';' || c == '='; }

std::optional<Builtin> builtinNamed(std::string_view name) {
  for (const auto& [builtin_name, builtin] : kBuiltins) {
    if (dos::sameIgnoringCase(name, builtin_name)) return builtin;
  }
  return std::nullopt;
}

ParsedLine parseCommandLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const std::optional<std::vector<std::string_view>> stages = splitAtPipes(line);
  if (!stages) return {{}, ParseError::open_quote};
  ParsedLine parsed;
  for (const std::string_view stage : *stages) {
    Command command;
    dos::Text rest;
    if (const ParseError error = takeRedirections(stage, command, rest);
        error != ParseError::none) {
      return {{}, error};
    }
    if (!takeName(rest, command)) {
      // Only a line that is one blank piece without redirections counts as empty; "> F" alone or
      // an empty piece beside a pipe is an error.
      const bool blank_line = stages->size() == 1 && !command.input && !command.output;
      if (blank_line) return {};
      return {{}, ParseError::missing_command};
    }
    parsed.pipeline.push_back(std::move(command));
  }
  return parsed;
}

std::vector<Word> splitWords(std::string_view tail) {
  std::vector<Word> words;
  Word word;
  bool started = false;
  bool quoted = false;
  const auto finish = [&] {
    if (started) words.push_back(std::move(word));
    // A moved-from string has an unspecified value, so the word is set anew before it is used
    // again.
    word = Word{};
    started = false;
  };
  for (const char c : tail) {
    if (c == '"') {
      quoted = !quoted;
      // Set even when nothing follows, so a pair of quotes with nothing inside still gives an
      // empty word.
      started = true;
    } else if (quoted) {
      word.text += c;
    } else if (isSeparator(c)) {
      finish();
    } else if (c == '+') {
      finish();
      words.push_back(Word{Word::Kind::plus, "+"});
    } else if (c == '/') {
      finish();
      word = Word{Word::Kind::option, "/"};
      started = true;
    } else {
      word.text += c;
      started = true;
    }
  }
  finish();
  return words;
}

// Commas, "=", "+" and "/" are ordinary characters here: "a,b /x" gives "a,b" and "/x", where
// splitWords would give "a", "b" and "/x".
std::vector<dos::Text> programArguments(std::string_view tail) {
  std::vector<dos::Text> arguments;
  dos::Text argument;
  bool started = false;
  bool quoted = false;
  for (const char c : tail) {
    if (c == '"') {
      quoted = !quoted;
      started = true;
    } else if (isBlank(c) && !quoted) {
      if (started) arguments.push_back(std::move(argument));
      argument.clear();
      started = false;
    } else {
      argument += c;
      started = true;
    }
  }
  if (started) arguments.push_back(std::move(argument));
  return arguments;
}

}  // namespace rotela::interpreter
