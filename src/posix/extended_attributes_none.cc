// Hosts without Linux's attribute calls: the mode and owner are all a replaced
// file keeps.
#include "posix/extended_attributes.h"

namespace rotela::posix {

std::vector<std::string> copyExtendedAttributes(int, const char*, int) { return {}; }

}  // namespace rotela::posix
