#include "dos/text.h"

#include "dos/dos_error.h"

namespace rotela::dos {
namespace {

// Without a branch, so that a loop over a text can work on many bytes at once.
char upperByte(char c) {
  const bool lower = static_cast<unsigned char>(c - 'a') < 26;
  return static_cast<char>(c - (lower ? 'a' - 'A' : 0));
}

}  // namespace

void checkTextLength(std::string_view text) {
  if (text.size() > kMaxTextBytes) raiseFailure(ErrorCode::illegal_function_call);
}

Text upperCase(std::string_view text) {
  Text result(text);
  upperCaseInPlace(result);
  return result;
}

void upperCaseInPlace(Text& text) {
  // Blocks of a fixed size, which the compiler turns into vector instructions.
  constexpr std::size_t kBlock = 16;
  char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  for (; at + kBlock <= size; at += kBlock) {
    for (std::size_t i = 0; i < kBlock; ++i) bytes[at + i] = upperByte(bytes[at + i]);
  }
  for (; at < size; ++at) bytes[at] = upperByte(bytes[at]);
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperByte(a[i]) != upperByte(b[i])) return false;
  }
  return true;
}

std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view trimStart(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view trimBoth(std::string_view text) { return trimStart(trimEnd(text)); }

}  // namespace rotela::dos
