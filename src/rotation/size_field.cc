/*
 * Turns a text field into a single-precision number in one of two ways. A field whose first
 * non-blank character is '&' is read as a whole number in base 8 or 16; otherwise a small state
 * machine collects the characters that count into a string and converts that. Both ways end in the
 * same range check, which raises overflow instead of returning an infinity.
 */
#include "rotation/size_field.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "dos/dos_error.h"

namespace rotela::rotation {
namespace {

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c, int base) {
  // 99 lies above both bases, so a character that is no digit fails the same test as a digit too
  // large: '9' gives 9 in base 16 but -1 in base 8.
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

float toSingle(double value) {
  // Tested before the cast, because converting a double outside float's range is undefined; the
  // infinity strtod gives for a huge exponent is caught here too.
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    dos::raiseFailure(dos::ErrorCode::overflow);
  }
  return static_cast<float>(value);
}

// "&H1F", "&O17", "&17": digits right after the marker, no blanks between.
float readRadix(std::string_view field) {
  field.remove_prefix(1);
  int base = 8;
  if (!field.empty() && (field[0] == 'H' || field[0] == 'h')) {
    base = 16;
    field.remove_prefix(1);
  } else if (!field.empty() && (field[0] == 'O' || field[0] == 'o')) {
    field.remove_prefix(1);
  }
  // A double grows where an integer would wrap on a long run of digits; "&H1F" gives 1 * 16 + 15 =
  // 31.
  double value = 0;
  for (char c : field) {
    const int digit = digitValue(c, base);
    if (digit < 0) break;
    value = value * base + digit;
  }
  return toSingle(value);
}

}  // namespace

float readSizeField(std::string_view field) {
  std::size_t first = 0;
  while (first < field.size() && skipped(field[first])) ++first;
  if (first < field.size() && field[first] == '&') return readRadix(field.substr(first));

  // The number in the form strtod reads, built from the characters that count.
  std::string number;
  // The place only moves forward, so a sign after a digit or a second exponent letter ends the
  // number: "1 2.5D+3" becomes "12.5E+3", and "12-3" stops at "12".
  enum class Place { sign, mantissa, exponent_sign, exponent } place = Place::sign;
  bool point = false;
  bool mantissa_digits = false;
  bool exponent_digits = false;
  for (char c : field) {
    if (skipped(c)) continue;
    if (place == Place::sign && (c == '+' || c == '-')) {
      number += c;
      place = Place::mantissa;
    } else if ((place == Place::sign || place == Place::mantissa) && isDigit(c)) {
      number += c;
      mantissa_digits = true;
      place = Place::mantissa;
    } else if ((place == Place::sign || place == Place::mantissa) && c == '.' && !point) {
      number += c;
      point = true;
      place = Place::mantissa;
    } else if ((place == Place::sign || place == Place::mantissa) &&
               (c == 'E' || c == 'D' || c == 'e' || c == 'd')) {
      // strtod knows no D exponent, so both letters are written as 'E', which is also what the cut
      // below searches for.
      number += 'E';
      place = Place::exponent_sign;
    } else if (place == Place::exponent_sign && (c == '+' || c == '-')) {
      number += c;
      place = Place::exponent;
    } else if ((place == Place::exponent_sign || place == Place::exponent) && isDigit(c)) {
      number += c;
      exponent_digits = true;
      place = Place::exponent;
    } else {
      break;
    }
  }
  if (!mantissa_digits) return 0.0f;
  // A marker without digits is dropped along with its sign: "12E+" becomes "12".
  if (!exponent_digits) number = number.substr(0, number.find('E'));
  // Whole numbers, the sizes a listing shows, are exact as a double without strtod.
  if (number.size() <= 15 && number.find_first_not_of("0123456789") == std::string::npos) {
    // Fifteen digits stay below 2^53, so no step of this sum rounds.
    double whole = 0;
    for (const char c : number) whole = whole * 10 + (c - '0');
    return toSingle(whole);
  }
  const double value = std::strtod(number.c_str(), nullptr);
  return toSingle(value);
}

}  // namespace rotela::rotation
