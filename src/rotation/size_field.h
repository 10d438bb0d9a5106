// The size column of a listing line, read as a decimal number.
#pragma once

#include <string_view>

namespace rotela::rotation {

/// Reads a number from `field`: blanks, tabs, CRs and LFs skipped anywhere; an
/// optional sign; digits with at most one point; an optional exponent of E or D
/// with its own sign. Reading stops at the first character that cannot go on;
/// no digits read as 0. "&H" then hexadecimal digits, "&O" or "&" then octal
/// digits, read without skipping blanks, as a whole number that is never
/// negative. The value is rounded to single precision; beyond its range raises
/// overflow.
[[nodiscard]] float readSizeField(std::string_view field);

}  // namespace rotela::rotation
