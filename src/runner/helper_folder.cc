#include <cstdio>
#include <string>

#include "posix/own_folder.h"
#include "runner/command_runner.h"

#ifndef ROTELA_HELPER_RELDIR
#define ROTELA_HELPER_RELDIR "../libexec/rotela"
#endif

namespace rotela {

std::optional<std::string> helperFolder() {
  const std::optional<std::string> own = ownFolder();
  if (!own) {
    std::fprintf(stderr,
                 "%s: cannot tell its own folder (is /proc mounted?), where its helpers are\n",
                 program_invocation_short_name);
    return std::nullopt;
  }
  return *own + "/" ROTELA_HELPER_RELDIR;
}

}  // namespace rotela
