// Fuzzes the interpreter's reading of a command line: the pipeline with its
// redirections, then the words of each tail as COPY and a program read them.
#include <cstdint>
#include <string_view>

#include "interpreter/command_parser.h"
#include "interpreter/copy.h"

namespace {

using namespace rotela::interpreter;
using rotela::dos::Text;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const ParsedLine parsed = parseCommandLine(line);
  if (parsed.error != ParseError::none) check(parsed.pipeline.empty());
  for (const Command& command : parsed.pipeline) {
    // Nothing is made up: every part comes from the line, and no part runs on
    // past a quote that would hide a pipe sign or a redirection.
    check(command.name.size() <= size && command.tail.size() <= size);
    check(command.name.find('"') == Text::npos);
    check(command.builtin == builtinNamed(command.name));
    if (command.input) check(!command.input->empty());
    if (command.output) check(!command.output->file.empty());
    for (const Word& word : splitWords(command.tail)) {
      if (word.kind == Word::Kind::plus) check(word.text == "+");
      if (word.kind == Word::Kind::option) check(word.text.starts_with("/"));
    }
    const CopyPlan plan = planCopy(splitWords(command.tail));
    if (plan.error.empty()) check(!plan.sources.empty());
    for (const Text& argument : programArguments(command.tail)) {
      check(argument.find('"') == Text::npos);
    }
  }
  return 0;
}
