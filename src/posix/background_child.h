// A child that runs beside this program, a server such as qemu-nbd, until it
// ends or is ended: started without waiting, given one more descriptor, and,
// where the host can, ended by the host when this program dies.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace rotela::posix {

struct BackgroundProgram {
  std::string path;                    ///< the program's host path
  std::vector<std::string> arguments;  ///< the first is the program's own name
  /// "KEY=value" entries over this program's own environment, less the
  /// entries of it whose key begins with `dropped_prefix` (when not empty).
  std::vector<std::string> environment;
  std::string dropped_prefix;
  /// An entry set in the child to its own process id ("LISTEN_PID", as
  /// socket activation wants it); none when empty.
  std::string own_pid_key;
  int output_fd = -1;  ///< its standard output and error; -1: the null device
  int error_fd = -1;
  int passed_fd = -1;  ///< a descriptor it gets as `passed_as`; -1 for none
  int passed_as = 3;
};

class BackgroundChild {
 public:
  /// Starts `program` with the null device as its standard input. The child
  /// dies when this program does, whatever ends it, where the host offers that
  /// (Linux's PR_SET_PDEATHSIG); elsewhere it lives on until it ends by itself.
  /// Raises StartError.
  explicit BackgroundChild(const BackgroundProgram& program);
  /// Waits a moment for it to end, then kills it.
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  /// Waits up to `longest` for it to end; true once it has.
  bool waitFor(std::chrono::milliseconds longest);

 private:
  long pid_ = -1;
};

/// In a child just started: asks the host to end it when the process
/// `parent` dies, and ends it at once when that has already happened. Nothing
/// where the host has no such request (background_child_portable.cc).
void dieWithParent(long parent);

}  // namespace rotela::posix
