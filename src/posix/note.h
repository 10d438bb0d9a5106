// Notes for the user on standard error, the one way every program writes
// them: standard output stays the DOS programs' own, byte for byte.
#pragma once

#include <functional>
#include <string_view>

namespace rotela::posix {

/// Writes "program: " `text` and a line end on standard error (UTF-8), as
/// one write; a failing write is ignored, and so is a lack of memory, when
/// the line is written in pieces.
void note(std::string_view program, std::string_view text);

/// Writes `text` on standard error as it stands (a usage text, a progress line).
void noteText(std::string_view text);

/// While one lives, every note and note text of this process first asks
/// `may_show`, and is dropped when it answers false. Made and ended where no
/// other thread writes notes; `may_show` raises nothing, and its own notes
/// are written.
class NotesGate {
 public:
  explicit NotesGate(const std::function<bool()>& may_show);
  ~NotesGate();
  NotesGate(const NotesGate&) = delete;
  NotesGate& operator=(const NotesGate&) = delete;

 private:
  const std::function<bool()>* outer_;
};

}  // namespace rotela::posix
