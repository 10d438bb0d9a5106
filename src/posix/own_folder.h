// Where the running program lives on the host.
#pragma once

#include <string>

namespace rotela {

/// The host folder of the running program.
[[nodiscard]] std::string ownFolder();

}  // namespace rotela
