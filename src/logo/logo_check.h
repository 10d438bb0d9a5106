// The checks of a logo file as Windows 3.1's VGA startup code meets it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rotela::logo {

/// What is wrong with `bytes` as a logo, one finding a line; empty when it is
/// a good one: a BMP header that holds together, 640x480, 4 bits, RLE4, at
/// most 16 colours, a stream that decodes exactly, at most 47,608 bytes.
[[nodiscard]] std::vector<std::string> logoProblems(std::string_view bytes);

/// Numbers with thousands separators, as messages show sizes ("47,608").
[[nodiscard]] std::string withCommas(std::size_t number);

}  // namespace rotela::logo
