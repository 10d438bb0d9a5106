#include <string>

#include "posix/own_folder.h"
#include "runner/command_runner.h"

#ifndef ROTELA_HELPER_RELDIR
#define ROTELA_HELPER_RELDIR "../libexec/rotela"
#endif

namespace rotela {

std::string helperFolder() { return ownFolder() + "/" ROTELA_HELPER_RELDIR; }

}  // namespace rotela
