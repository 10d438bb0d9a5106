// Files in memory, which no name reaches: Linux's memfd_create.
#include <sys/mman.h>

#include "posix/system_calls.h"

namespace rotela::posix {

int hostMemfdCreate(const char* name, unsigned flags) { return ::memfd_create(name, flags); }

}  // namespace rotela::posix
