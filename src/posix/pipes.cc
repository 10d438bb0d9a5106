/*
 * Makes pipes and switches close-on-exec on single descriptors.
 */
#include "posix/pipes.h"

#include <fcntl.h>
#include <unistd.h>

#include "posix/system_calls.h"
#include "posix/system_error.h"

namespace rotela::posix {

PipeEnds makePipe() {
  int ends[2];
  if (systemCalls().pipe(ends) != 0) raiseSystemError("pipe");
  PipeEnds pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
  // A plain pipe stays open across exec, so both ends are marked before the caller gets them.
  if (!keepAcrossExec(ends[0], false) || !keepAcrossExec(ends[1], false)) {
    raiseSystemError("fcntl");
  }
  return pipe;
}

bool keepAcrossExec(int fd, bool keep) {
  // F_SETFD replaces the descriptor flags, so 0 clears close-on-exec.
  return systemCalls().fcntl(fd, F_SETFD, keep ? 0 : FD_CLOEXEC) == 0;
}

}  // namespace rotela::posix
