#include <string>

#include "posix/files.h"
#include "posix/own_folder.h"
#include "runner/command_runner.h"

#ifndef ROTELA_HELPER_RELDIR
#define ROTELA_HELPER_RELDIR "../libexec/rotela"
#endif

namespace rotela::runner {

HelperFolder findHelperFolder() {
  const std::optional<std::string> found = posix::ownFolder();
  // Never a folder relative to the working directory, where anyone may plant a `command`.
  if (!found)
    return {"", "it cannot tell its own folder (is /proc mounted?), where its helpers are"};
  const std::string& own = *found;
  // The installed layout first; a program copied on its own may have its
  // helpers copied beside it.
  const std::string candidates[] = {own + "/" ROTELA_HELPER_RELDIR, own};
  for (const std::string& folder : candidates) {
    if (posix::isRunnable(folder + "/command")) return {folder, ""};
  }
  return {candidates[0], "its helpers (command, pkzip, pkunzip) are in neither " + candidates[0] +
                             " nor " + candidates[1]};
}

}  // namespace rotela::runner
