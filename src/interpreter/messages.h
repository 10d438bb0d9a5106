// What the interpreter says when a command cannot go on, and how it writes.
#pragma once

#include <string_view>

#include "dos/dos_error.h"
#include "dos/text.h"
#include "posix/refusal.h"

namespace rotela::interpreter {

// A command that cannot go on raises a posix::Refusal: the interpreter shows
// its message (code page 437) and the command ends with exit status 1.

/// The message that DOS's interpreter gives for a failure of the file layer.
[[nodiscard]] dos::Text dosMessage(dos::ErrorCode code);

/// Writes code page 437 bytes to the host descriptor `fd`; a terminal is shown
/// their Unicode forms. Raises disk_full or device_io_error when the write fails.
void writeText(int fd, std::string_view text);

/// Writes `text` and a CR LF line end.
void writeLine(int fd, std::string_view text);

}  // namespace rotela::interpreter
