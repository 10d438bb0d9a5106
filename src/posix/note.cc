#include "posix/note.h"

#include <unistd.h>

#include <new>
#include <string>

#include "posix/io.h"

namespace rotela::posix {

void note(std::string_view program, std::string_view text) {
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

void noteText(std::string_view text) { writeQuietly(STDERR_FILENO, text); }

}  // namespace rotela::posix
