/*
 * Feeds member names through the rotation's own line reader and keeps what comes back: how each
 * line was used, the entry made of it and the text printed. A reading starts from the archive's
 * comment line and grows one list of names as members are taken; the next logo is chosen from that
 * list and the recorded one. Members therefore have to be taken in listing order, and the choice
 * asked for after the last. Apart from that, a finder maps folded names to member indexes, and a
 * single name can be tried against an empty catalogue.
 */
#include "logo/catalogue_view.h"

#include "archive/member_name.h"
#include "console/console.h"
#include "dos/dos_error.h"
#include "rotation/logo_order.h"

namespace rotela::logo {
namespace {

// The run's console messages, kept as text: one long line, so no item wraps.
class KeptOutput final : public console::ConsoleOutput {
 public:
  void write(std::string_view text) override { text_ += text; }
  void lineEnd() override {}
  void setColours(int, int) override {}
  [[nodiscard]] int column() const override { return 0; }
  [[nodiscard]] int width() const override { return 1 << 30; }
  std::string take() { return std::exchange(text_, {}); }

 private:
  std::string text_;
};

// Member names as PKUNZIP compares them: case (a to z) and the two separators folded.
std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace

CatalogueReading::CatalogueReading(const LogoArchive& archive) {
  try {
    // Only last_logo_ is wanted from this line, so the list is a throwaway and no console is
    // given.
    std::vector<dos::Text> none;
    (void)rotation::takeListingLine(dos::upperCase(archive.commentLine()), none, last_logo_,
                                    nullptr);
  } catch (const dos::Failure&) {
    // A comment line that would stop the run: no logo is recorded.
  }
  // The trimmed capitals are for callers; last_logo_ itself stays as the reader left it, since
  // take and nextLogo hand it back to the rotation.
  last_logo_shown_ = dos::Text(dos::trimBoth(dos::upperCase(last_logo_)));
}

CatalogueEntry CatalogueReading::take(const MemberRecord& member) {
  CatalogueEntry entry;
  const dos::Text line = dos::upperCase(LogoArchive::memberLine(member));
  KeptOutput kept;
  console::Console console(kept);
  // The count before the line tells afterwards whether the reader added a name.
  const std::size_t held = logo_names_.size();
  try {
    entry.use = rotation::takeListingLine(line, logo_names_, last_logo_, &console);
    if (entry.use == rotation::LineUse::comment)
      entry.use = rotation::LineUse::other;  // never from a member line
  } catch (const dos::Failure&) {
    entry.use = rotation::LineUse::other;
  }
  entry.message = kept.take();
  if (entry.use == rotation::LineUse::logo || entry.use == rotation::LineUse::skipped) {
    std::vector<dos::Text> names = {rotation::readListingLine(line).entry};
    rotation::stripLogoNames(names);
    entry.entry = names.front();
  }
  // A name that went into the list replaces the one read from the line. A copy is stripped, so the
  // list keeps the reader's own form for the lines that follow.
  if (logo_names_.size() > held) {
    std::vector<dos::Text> names = {logo_names_.back()};
    rotation::stripLogoNames(names);
    entry.entry = names.front();
  }
  return entry;
}

std::optional<std::string> CatalogueReading::nextLogo() const {
  if (logo_names_.empty()) return std::nullopt;
  // The choice works on a copy, so asking for it leaves the reading as it was.
  std::vector<dos::Text> names = logo_names_;
  return rotation::chooseFromCatalogue(names, last_logo_);
}

void MemberFinder::add(std::uint64_t index, std::string_view name) {
  // try_emplace leaves an existing key alone: with LOGO.RLE added at 2 and logo.rle at 5, both
  // names find 2.
  by_name_.try_emplace(folded(name), index);
  if (!archive::isFolderName(name))
    by_base_name_.try_emplace(folded(archive::baseName(name)), index);
}

std::optional<std::uint64_t> MemberFinder::find(std::string_view name) const {
  if (const auto found = by_name_.find(folded(name)); found != by_name_.end()) return found->second;
  if (const auto found = by_base_name_.find(folded(name)); found != by_base_name_.end()) {
    return found->second;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> MemberFinder::firstNamed(std::string_view name) const {
  const auto found = by_name_.find(folded(name));
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

std::string nameProblem(std::string_view name) {
  MemberRecord record;
  record.name = dos::Text(name);
  const dos::Text line = dos::upperCase(LogoArchive::memberLine(record));
  std::vector<dos::Text> names;
  dos::Text last;
  KeptOutput kept;
  console::Console console(kept);
  rotation::LineUse use = rotation::LineUse::other;
  try {
    use = rotation::takeListingLine(line, names, last, &console);
  } catch (const dos::Failure&) {
  }
  if (use == rotation::LineUse::skipped) return "rotela skips it, saying \"" + kept.take() + "\"";
  if (use != rotation::LineUse::logo)
    return "rotela does not see it as a logo: its name does not end in .RLE";
  rotation::stripLogoNames(names);
  // A logo line has put its name into the list, which front() relies on; the returns above have
  // dealt with the other uses.
  if (names.front() != dos::upperCase(name)) {
    return "rotela would install it as " + names.front() +
           ", and PKUNZIP finds no member of that name";
  }
  return {};
}

}  // namespace rotela::logo
