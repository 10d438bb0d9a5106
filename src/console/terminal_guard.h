// What the program has changed on the terminal, put back on every way out: the
// normal end, a signal that ends the program, and a stop (Ctrl-Z) until the
// program goes on.
#pragma once

#include "posix/terminal.h"

namespace rotela::console::terminal_guard {

/// The screen on `fd` shows colours of the program's own from now on, or no longer.
void setColoured(int fd, bool coloured);
/// The screen on `fd` has a scroll region of the program's own, or no longer.
void setScrollRegion(int fd, bool set);
/// The input modes of terminal `fd` are now `changed`; `saved` are the ones to put back.
void modesChanged(int fd, const termios& saved, const termios& changed);
/// Puts the saved input modes back, unless a stop has done so already.
void restoreModes();
/// True once after the program was stopped and has gone on: the screen has
/// been put back meanwhile and is to be taken up again.
[[nodiscard]] bool takeContinued();

}  // namespace rotela::console::terminal_guard
