// Linux: the child asks for SIGKILL when its parent dies.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "posix/background_child.h"

namespace rotela::posix {

void dieWithParent(long parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before the request was made.
  if (::getppid() != static_cast<pid_t>(parent)) ::_exit(127);
}

}  // namespace rotela::posix
