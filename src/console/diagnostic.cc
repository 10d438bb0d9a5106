#include "console/diagnostic.h"

#include "posix/note.h"

namespace rotela {

void diagnose(std::string_view line) { posix::note("rotela", line); }

}  // namespace rotela
