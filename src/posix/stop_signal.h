// What happens when the terminal stops the program (Ctrl-Z, SIGTSTP): the
// program's own hook runs first, then the program stops as it would have
// without a handler, and once continued (fg, SIGCONT) another hook runs.
#pragma once

namespace rotela::posix {

/// From now on SIGTSTP runs `before_stop`, stops the program, and once it is
/// continued runs `after_continue`; both may use only async-signal-safe calls.
/// A SIGTSTP that the program was started to ignore stays ignored. A later
/// call replaces the hooks.
void onStopSignal(void (*before_stop)(), void (*after_continue)());

}  // namespace rotela::posix
