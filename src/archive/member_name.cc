/*
 * Turns stored member names into code page 437, compares them and judges whether they may be
 * extracted. The views that baseName returns point into the caller's text, which must outlive
 * them.
 */
#include "archive/member_name.h"

#include <zlib.h>

#include "archive/zip_fields.h"
#include "dos/cp437.h"

namespace rotela::archive {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Folds bytewise, so "docs\a.txt" equals "DOCS/A.TXT", while accented letters must match exactly.
char folded(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c == '\\' ? '/' : c;
}

// Compares whole components: "a/../b" is caught, "a..b" is not. The loop runs one step past the
// last character so that a final ".." is checked too.
bool hasParentComponent(std::string_view name) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || isSeparator(name[i])) {
      if (name.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

}  // namespace

std::optional<dos::Text> memberNameCp437(std::string_view raw, bool utf8_flag,
                                         std::string_view extra) {
  if (utf8_flag)
    return isUtf8(raw) ? std::optional<dos::Text>(dos::utf8ToCp437(raw)) : std::nullopt;
  // The field: its version (1), the CRC-32 of the stored name, the name in UTF-8.
  const std::optional<std::string_view> unicode = extraField(extra, kUnicodePathTag);
  // The size test guards the reads after it: one version byte and four CRC bytes come before the
  // name. A CRC that does not match means the field belongs to other bytes, and the stored name is
  // used.
  if (unicode && unicode->size() >= 5 && (*unicode)[0] == 1 &&
      littleEndian(*unicode, 1, 4) ==
          crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())) &&
      isUtf8(unicode->substr(5))) {
    return dos::utf8ToCp437(unicode->substr(5));
  }
  return dos::Text(raw);
}

std::string_view baseName(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool isFolderName(std::string_view name) { return !name.empty() && isSeparator(name.back()); }

bool sameMemberName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

// The first match gives the reason: "\x" is reported as a root and "C:\x" as a drive, not as
// backslash paths.
std::string_view hostileReason(std::string_view name) {
  if (!name.empty() && isSeparator(name.front())) return "it starts at the root";
  if (name.find(':') != std::string_view::npos) return "it names a drive";
  if (name.find('\\') != std::string_view::npos) return "it holds a backslash path";
  if (hasParentComponent(name)) return "it climbs out of its folder with \"..\"";
  return {};
}

}  // namespace rotela::archive
