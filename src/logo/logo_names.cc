/*
 * Gives logos names in the 8.3 form. A picture's path is reduced to a stem, and freeLogoName turns
 * the stem into a file name that TakenNames does not hold and nameProblem accepts; a name the user
 * typed is only completed and checked. Names are compared in upper case throughout, so both adding
 * and asking convert first.
 */
#include "logo/logo_names.h"

#include <vector>

#include "archive/member_name.h"
#include "dos/text.h"
#include "logo/catalogue_view.h"
#include "posix/refusal.h"

namespace rotela::logo {
namespace {

constexpr std::size_t kStemBytes = 8;
constexpr std::size_t kShortestStem = 4;
constexpr std::string_view kExtension = ".RLE";

// The ranges are spelled out, so the answer does not depend on the locale and bytes above 127 are
// never word bytes.
bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The entry a run makes of a member of that name, blanks removed; empty when it takes none.
std::string entryOf(std::string_view name) {
  MemberRecord record;
  record.name = dos::Text(name);
  // The name goes through the same listing line and parser as a real member, so the entry is what
  // that parser makes of it.
  const rotation::ListingLine line =
      rotation::readListingLine(dos::upperCase(LogoArchive::memberLine(record)));
  if (line.kind != rotation::ListingLine::Kind::member) return {};
  std::string entry;
  for (const char c : line.entry) {
    if (c != ' ') entry += c;
  }
  return entry;
}

}  // namespace

std::string logoStemFor(std::string_view picture_path) {
  std::string_view file = archive::baseName(picture_path);
  // A dot in first place does not start an extension, so ".hidden" keeps its name.
  if (const std::size_t dot = file.rfind('.'); dot != std::string_view::npos && dot > 0) {
    file = file.substr(0, dot);
  }
  std::vector<std::string> words(1);
  for (const char c : file) {
    if (isWordByte(c)) {
      words.back() += c;
    } else if (!words.back().empty()) {
      // A new word starts only after a non-empty one, so a run of blanks or punctuation counts as
      // one break.
      words.emplace_back();
    }
  }
  std::string stem;
  for (const std::string& word : words) {
    if (stem.size() + word.size() <= kStemBytes) {
      stem += word;
    } else {
      // "my holiday" gives MYHOLIDA, as MY alone is too short; "sunset beach" stays SUNSET. Later
      // words are not tried even if they would fit.
      if (stem.size() < kShortestStem) stem += word.substr(0, kStemBytes - stem.size());
      break;
    }
  }
  stem = dos::upperCase(stem);
  return stem.empty() ? "LOGO" : stem;
}

void TakenNames::add(std::string_view name) {
  names_.insert(dos::upperCase(name));
  names_.insert(dos::upperCase(archive::baseName(name)));
  if (const std::string entry = entryOf(name); !entry.empty()) names_.insert(entry);
}

bool TakenNames::has(std::string_view name) const { return names_.count(dos::upperCase(name)) > 0; }

std::string freeLogoName(std::string_view stem, const TakenNames& taken) {
  const std::string first = dos::upperCase(stem.substr(0, kStemBytes)) + std::string(kExtension);
  if (!taken.has(first) && nameProblem(first).empty()) return first;
  // The stem gives way as the number grows: ASTRONAU becomes ASTRON~1, and at ten ASTRO~10. The
  // name is not recorded as taken; the caller does that.
  for (int number = 1;; ++number) {
    const std::string tail = "~" + std::to_string(number);
    const std::string name =
        dos::upperCase(stem.substr(0, kStemBytes - tail.size())) + tail + std::string(kExtension);
    if (!taken.has(name) && nameProblem(name).empty()) return name;
  }
}

std::string chosenLogoName(std::string_view wanted) {
  std::string name = dos::upperCase(wanted);
  // The length is tested first because compare would throw on a start position past the end.
  if (name.size() < kExtension.size() ||
      name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
    name += kExtension;
  }
  // Both an empty name and a bare ".rle" end up here as the extension alone.
  if (name.size() == kExtension.size()) throw posix::Refusal("--name needs a name");
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    throw posix::Refusal(name + ": not a name for a logo: " + problem);
  }
  return name;
}

}  // namespace rotela::logo
