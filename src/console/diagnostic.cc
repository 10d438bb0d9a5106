/*
 * Hands each note to posix::note under the fixed program name.
 */
#include "console/diagnostic.h"

#include "posix/note.h"

namespace rotela::console {

void diagnose(std::string_view line) { posix::note("rotela", line); }

}  // namespace rotela::console
