// The printed form of numbers: a sign place, then the digits.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace rotela::console {

/// A value that can be printed: a 16-bit or 32-bit integer, or a single.
using Number = std::variant<std::int16_t, std::int32_t, float>;

/// The sign character ("-" for a negative value, else a blank) and the digits.
/// A single is rounded half up to 7 significant digits of its exact decimal
/// value and shown plain (at most 7 digits each side of the point) or with an
/// exponent ("1.234568E+07").
[[nodiscard]] std::string formatNumber(Number value);

}  // namespace rotela::console
