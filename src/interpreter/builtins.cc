/*
 * Carries out the commands that need no program of their own. runBuiltin picks the handler and
 * turns a thrown posix::Refusal or dos::Failure into one message line and status 1, so runDel and
 * runType just throw or let failures pass. Both get their name from singleName and resolve it
 * before they touch the file. Messages go to context.io.output_fd like normal output, so they
 * follow a redirection or a pipe.
 */
#include "interpreter/builtins.h"

#include "dos/dos_error.h"
#include "interpreter/drive_paths.h"
#include "interpreter/messages.h"

namespace rotela::interpreter {
namespace {

constexpr char kCtrlZ = '\x1a';

// The one file name that DEL and TYPE take; a refusal for anything else.
dos::Text singleName(std::string_view tail) {
  const std::vector<Word> words = splitWords(tail);
  for (const Word& word : words) {
    if (word.kind == Word::Kind::option) {
      throw posix::Refusal("Invalid switch - " + dos::upperCase(word.text));
    }
  }
  if (words.empty()) throw posix::Refusal("Required parameter missing");
  // With "A+B" the words are "A", "+" and "B", so the message names "+"; a lone "+" gets past this
  // check and is refused by its kind below.
  if (words.size() > 1)
    throw posix::Refusal("Too many parameters - " + dos::upperCase(words[1].text));
  if (words[0].kind != Word::Kind::name)
    throw posix::Refusal("Invalid parameter - " + words[0].text);
  return words[0].text;
}

}  // namespace

int runBuiltin(Builtin builtin, std::string_view tail, BuiltinContext& context) {
  try {
    switch (builtin) {
      case Builtin::copy: return runCopy(tail, context);
      case Builtin::echo: return runEcho(tail, context);
      case Builtin::del: return runDel(tail, context);
      case Builtin::type: return runType(tail, context);
      case Builtin::rem: return 0;
    }
  } catch (const posix::Refusal& error) {
    writeLine(context.io.output_fd, error.message());
  } catch (const dos::Failure& failure) {
    writeLine(context.io.output_fd, dosMessage(failure.code()));
  }
  return 1;
}

int runEcho(std::string_view tail, BuiltinContext& context) {
  // The character right after the word ECHO only ends the word; "ECHO." is an empty line.
  const bool empty_line = !tail.empty() && tail.front() == '.';
  std::string_view text = tail;
  // Just one character goes, so a tail of two blanks and "hi" still prints one blank before it.
  if (!text.empty() && (isSeparator(text.front()) || text.front() == '.' || text.front() == '/')) {
    text.remove_prefix(1);
  }
  if (!empty_line) {
    const std::string_view word = dos::trimBoth(text);
    // An empty word gives npos too, so no text and nothing but tabs both report the state.
    if (word.find_first_not_of('\t') == std::string_view::npos) {
      writeLine(context.io.output_fd, "ECHO is on.");
      return 0;
    }
    // Under /C there is no batch file to echo, so switching echo is a no-op.
    if (dos::sameIgnoringCase(word, "ON") || dos::sameIgnoringCase(word, "OFF")) return 0;
  }
  writeLine(context.io.output_fd, text);
  return 0;
}

int runDel(std::string_view tail, BuiltinContext& context) {
  const dos::Text name = singleName(tail);
  const dos::HostName host = resolveInDrive(context.files.drives(), name);
  if (host.kind != dos::HostName::Kind::file) throw posix::Refusal("Access denied");
  context.files.remove(name);
  return 0;
}

int runType(std::string_view tail, BuiltinContext& context) {
  const dos::Text name = singleName(tail);
  const dos::HostName host = resolveInDrive(context.files.drives(), name);
  // Devices skip this check and are opened below, whereas runDel refuses them.
  if (host.kind == dos::HostName::Kind::file && (!host.exists || host.is_directory)) {
    throw posix::Refusal("File not found - " + dos::upperCase(name));
  }
  const std::unique_ptr<dos::InputFile> input = context.files.openForReading(name);
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t got = input->read(buffer, sizeof buffer);
    if (got == 0) return 0;
    const std::string_view chunk(buffer, got);
    const std::size_t end = chunk.find(kCtrlZ);
    // Without a Ctrl-Z, `end` is npos and substr takes the whole chunk.
    writeText(context.io.output_fd, chunk.substr(0, end));
    if (end != std::string_view::npos) return 0;
  }
}

}  // namespace rotela::interpreter
