#include "posix/note.h"

#include <unistd.h>

#include <new>
#include <string>

#include "posix/io.h"

namespace rotela::posix {
namespace {

const std::function<bool()>* notes_gate = nullptr;

// False when the gate drops the note; a gate asked from within itself lets its own notes through.
bool mayNote() {
  const std::function<bool()>* gate = notes_gate;
  if (!gate) return true;
  notes_gate = nullptr;
  const bool shown = (*gate)();
  notes_gate = gate;
  return shown;
}

}  // namespace

NotesGate::NotesGate(const std::function<bool()>& may_show) : outer_(notes_gate) {
  notes_gate = &may_show;
}

NotesGate::~NotesGate() { notes_gate = outer_; }

void note(std::string_view program, std::string_view text) {
  if (!mayNote()) return;
  try {
    std::string line;
    line.reserve(program.size() + text.size() + 3);
    line.append(program).append(": ").append(text) += '\n';
    writeQuietly(STDERR_FILENO, line);
  } catch (const std::bad_alloc&) {
    // Out of memory is told too: in pieces, which need none.
    for (std::string_view piece : {program, std::string_view(": "), text, std::string_view("\n")})
      writeQuietly(STDERR_FILENO, piece);
  }
}

void noteText(std::string_view text) {
  if (mayNote()) writeQuietly(STDERR_FILENO, text);
}

}  // namespace rotela::posix
