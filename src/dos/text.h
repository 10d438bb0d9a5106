// Texts: byte strings in code page 437, with the DOS rules for case and blanks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rotela::dos {

/// A text is a byte string in code page 437.
using Text = std::string;

/// The longest text there is room for; building a longer one raises illegal_function_call.
inline constexpr std::size_t kMaxTextBytes = 32767;

/// Raises illegal_function_call when `text` is longer than a text may be.
void checkTextLength(std::string_view text);

/// Turns a to z into A to Z; every other byte, letters above 127 included, stays.
[[nodiscard]] Text upperCase(std::string_view text);
/// The same, in place.
void upperCaseInPlace(Text& text);

/// Whether two names are the same when a to z and A to Z count as one.
[[nodiscard]] bool sameIgnoringCase(std::string_view a, std::string_view b);

/// Removes the blanks (code 32 only) at the end.
[[nodiscard]] std::string_view trimEnd(std::string_view text);

/// Removes the blanks (code 32 only) at the start.
[[nodiscard]] std::string_view trimStart(std::string_view text);

/// Trims the end first, then the start.
[[nodiscard]] std::string_view trimBoth(std::string_view text);

}  // namespace rotela::dos
