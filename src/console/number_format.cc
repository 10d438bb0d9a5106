#include "console/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>

namespace rotela::console {
namespace {

template <typename Integer>
std::string formatInteger(Integer value) {
  const std::int64_t wide = value;
  const std::string digits = std::to_string(wide < 0 ? -wide : wide);
  return (wide < 0 ? "-" : " ") + digits;
}

// The significant digits of the exact decimal value of `magnitude` (> 0), and
// the place of the point: magnitude = 0.d1d2... x 10^point.
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal exactDigits(float magnitude) {
  // A single's exact decimal expansion has at most 112 significant digits, so
  // this precision loses nothing and glibc prints it exactly.
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%.120e", static_cast<double>(magnitude));
  const std::string_view text = buffer;
  const std::size_t e = text.find('e');
  Decimal decimal;
  for (char c : text.substr(0, e)) {
    if (c != '.') decimal.digits += c;
  }
  decimal.point = std::atoi(buffer + e + 1) + 1;
  return decimal;
}

// Rounds to 7 significant digits, half up on the eighth, and drops trailing zeros.
void roundToSeven(Decimal& decimal) {
  std::string& d = decimal.digits;
  d.resize(8, '0');
  const bool up = d[7] >= '5';
  d.resize(7);
  if (up) {
    int i = 6;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i >= 0) {
      ++d[i];
    } else {
      d = "1";
      ++decimal.point;
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();
}

std::string formatSingle(float value) {
  const char sign = std::signbit(value) && value != 0.0f ? '-' : ' ';
  if (value == 0.0f) return " 0";
  if (std::isnan(value)) return std::string(1, sign) + "NaN";
  if (std::isinf(value)) return std::string(1, sign) + "Inf";
  Decimal decimal = exactDigits(std::fabs(value));
  roundToSeven(decimal);
  const std::string& d = decimal.digits;
  const int n = static_cast<int>(d.size());
  const int p = decimal.point;
  std::string out(1, sign);
  if (p <= 7 && p - n >= -7) {
    if (p >= n) {
      out += d + std::string(p - n, '0');
    } else if (p > 0) {
      out += d.substr(0, p) + "." + d.substr(p);
    } else {
      out += "." + std::string(-p, '0') + d;
    }
    return out;
  }
  out += d[0];
  if (n > 1) out += "." + d.substr(1);
  const int exponent = p - 1;
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", exponent >= 0 ? '+' : '-', std::abs(exponent));
  return out + tail;
}

}  // namespace

std::string formatNumber(Number value) {
  return std::visit(
      [](auto v) -> std::string {
        if constexpr (std::is_same_v<decltype(v), float>) {
          return formatSingle(v);
        } else {
          return formatInteger(v);
        }
      },
      value);
}

}  // namespace rotela::console
