// Which other processes have a file open, as far as the host shows it: on
// Linux, /proc. Elsewhere nothing can be told, and nothing is found.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rotela::posix {

/// A process that has a file open.
struct FileHolder {
  long pid = 0;
  std::string name;  ///< its command name; "a process" when it cannot be read
};

/// The first process other than this one and its children that has the file
/// open as `fd` open, leaving out those whose name `skip` takes; pid 0 for none.
[[nodiscard]] FileHolder firstOtherHolder(int fd,
                                          const std::function<bool(std::string_view)>& skip);

/// The command name of process `pid`; "a process" when it cannot be read.
[[nodiscard]] std::string processName(long pid);

}  // namespace rotela::posix
