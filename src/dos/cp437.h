// Code page 437 and its Unicode forms on the host.
#pragma once

#include <string>
#include <string_view>

#include "dos/text.h"

namespace rotela::dos {

/// The Unicode character that code page 437 shows for `code` on the screen:
/// the glyphs of codes 1 to 31 and 127 included, 0 as a blank.
[[nodiscard]] char32_t glyphOf(unsigned char code);

/// Appends the UTF-8 form of `code_point` to `out`.
void appendUtf8(std::string& out, char32_t code_point);

/// The UTF-8 form of a code page 437 text, as host file names and arguments
/// carry it: codes below 128 stay as they are.
[[nodiscard]] std::string cp437ToUtf8(std::string_view text);

/// The code page 437 form of a UTF-8 text from the host. A character that code
/// page 437 lacks becomes "?"; a byte that is not valid UTF-8 is kept as it is.
[[nodiscard]] Text utf8ToCp437(std::string_view text);

}  // namespace rotela::dos
