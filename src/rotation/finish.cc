/*
 * Clears the scratch file to end a run, registering its removal on a signal before creating it.
 */
#include "rotation/finish.h"

namespace rotela::rotation {

Next finishRun(Run& run) {
  run.host.files.removeOnEndingSignal(kScratchFile);
  run.host.files.openForWriting(kScratchFile)->close();
  run.host.files.remove(kScratchFile);
  return Next::end;
}

}  // namespace rotela::rotation
