// Other hosts have no request to die with the parent: a server started for a
// run outlives a run that is killed, until it ends by itself.
#include "posix/background_child.h"

namespace rotela::posix {

void dieWithParent(long) {}

}  // namespace rotela::posix
