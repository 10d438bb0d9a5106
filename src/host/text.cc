/*
 * Upper-cases, compares and trims byte texts by fixed rules, whatever the locale: only a to z have
 * a case, and only the space is a blank.
 */
#include "host/text.h"

#include "host/dos_error.h"

namespace rotela {
namespace {

char upperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void checkTextLength(std::string_view text) {
  if (text.size() > kMaxTextBytes) raiseFailure(ErrorCode::illegal_function_call);
}

Text upperCase(std::string_view text) {
  Text result(text);
  for (char& c : result) c = upperByte(c);
  return result;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // Needed before the loop, which indexes b by a's length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperByte(a[i]) != upperByte(b[i])) return false;
  }
  return true;
}

// Gives a view into the caller's bytes, valid only as long as they are; a text of blanks alone
// becomes empty.
std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view trimStart(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view trimBoth(std::string_view text) { return trimStart(trimEnd(text)); }

}  // namespace rotela
