#include "logo/catalogue_view.h"

#include "dos/dos_error.h"
#include "logo/listing_lines.h"
#include "rotation/catalogue.h"
#include "rotation/logo_order.h"

namespace rotela::logo {
namespace {

// The reader's entry for one listing line, blanks removed as a run removes
// them; empty when the line is not a member line. A line the reader cannot
// read would stop the run: that too gives no entry.
std::string entryOf(const std::string& line) {
  try {
    const ListingLine read = readListingLine(upperCase(line));
    if (read.kind != ListingLine::Kind::member) return {};
    std::vector<Text> names = {read.entry};
    stripLogoNames(names);
    return names.front();
  } catch (const Failure&) {
    return {};
  }
}

}  // namespace

CatalogueView viewCatalogue(std::string_view archive_name, const std::vector<ListedMember>& members,
                            const std::optional<std::string>& comment) {
  CatalogueView view;
  try {
    const ListingLine line = readListingLine(upperCase(listedCommentLine(archive_name, comment)));
    if (line.kind == ListingLine::Kind::comment) view.last_logo = line.last_logo;
  } catch (const Failure&) {
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    CatalogueEntry entry;
    entry.member = i;
    const std::string line = upperCase(listedMemberLine(members[i]));
    entry.entry = entryOf(line);
    if (!entry.entry.empty()) {
      const ListingLine read = readListingLine(line);
      entry.usable_name = !entryHoldsSyntax(read.entry);
      entry.taken = entry.usable_name && read.size <= kMaxLogoSize &&
                    view.logo_names.size() < kMaxLogoCount;
      if (entry.taken) view.logo_names.push_back(read.entry);
    }
    view.entries.push_back(entry);
  }
  if (!view.logo_names.empty()) {
    stripLogoNames(view.logo_names);
    sortLogoNames(view.logo_names);
    Text last = view.last_logo;
    view.next_logo = chooseNextLogo(view.logo_names, last);
  }
  // As the choice compares it: upper case, without blanks at either end.
  view.last_logo = Text(trimBoth(upperCase(view.last_logo)));
  return view;
}

std::string nameProblem(std::string_view name) {
  const std::string line = upperCase(listedMemberLine({Text(name), 0}));
  const std::string entry = entryOf(line);
  const std::string upper = upperCase(name);
  if (entry.empty()) return "rotela does not see it as a logo: its name does not end in .RLE";
  if (entryHoldsSyntax(readListingLine(line).entry)) {
    return "its name holds a character that rotela skips (\\ / : * ? \" < > | + , ; = % & ^ or a control code)";
  }
  if (entry != upper) {
    if (name.find(' ') != std::string_view::npos) {
      return "its name holds a blank, which rotela drops: it would look for " + entry;
    }
    return "its name is not 8.3 (at most 8 characters before .RLE): rotela would look for " + entry;
  }
  return {};
}

}  // namespace rotela::logo
