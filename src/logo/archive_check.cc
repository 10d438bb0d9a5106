/*
 * Judges the members of a logo archive by what the rotation would do with each, what PKUNZIP would
 * extract for the name, and what the data itself holds. checkArchive walks the directory twice:
 * first to index all names, then to judge the members in order. One catalogue reading runs through
 * the second walk and carries its state from member to member. Problems go to the caller's
 * callback as they are found, and a member may have several.
 */
#include "logo/archive_check.h"

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/member_name.h"
#include "archive/zip_archive.h"
#include "layout/drive_layout.h"
#include "logo/catalogue_view.h"
#include "logo/drive_files.h"
#include "logo/image.h"
#include "logo/logo_check.h"
#include "posix/refusal.h"

namespace rotela::logo {
namespace {

// Directory entries that lead to one local header with the same sizes and
// CRC hold the same data: one after another, it is read and judged once.
using DataKey =
    std::tuple<std::uint64_t, std::uint16_t, bool, std::uint64_t, std::uint64_t, std::uint32_t>;

// The name is left out, so entries with different names can share one verdict. The method and the
// encryption flag are in, since they decide how the same bytes are read.
DataKey dataKey(const MemberRecord& member) {
  return {member.header_at,  member.method,           member.encrypted,
          member.size_bytes, member.compressed_bytes, member.crc};
}

// What is wrong with the data of a member of at most a logo's size.
std::vector<std::string> dataProblems(const LogoArchive& archive, std::uint64_t index,
                                      const MemberRecord& member) {
  // A refusal while reading becomes a problem of this one member, so that the check goes on to the
  // members after it.
  try {
    return logoProblems(archive.read(index, member, kMaxLogoBytes));
  } catch (const posix::Refusal& error) {
    return {error.what()};
  }
}

}  // namespace

std::string winComProblem(std::size_t pieces_bytes, std::size_t logo_bytes) {
  // A sum equal to the limit still fits: pieces of 20000 bytes leave room for a logo of 45280, and
  // one of 45281 makes 65281 and is reported.
  if (pieces_bytes + logo_bytes <= layout::kMaxWinComBytes) return {};
  return "WIN.CNF + VGALOGO.LGO + this logo make " + withCommas(pieces_bytes + logo_bytes) +
         " bytes, more than the " + withCommas(layout::kMaxWinComBytes) + " a WIN.COM may have";
}

std::uint64_t checkArchive(const LogoArchive& archive, std::optional<std::size_t> pieces_bytes,
                           const std::function<void(const MemberProblem&)>& report) {
  const std::uint64_t count = archive.memberCount();
  // Which member PKUNZIP extracts for a name, known before any is judged.
  MemberFinder finder;
  // Needs a pass of its own, because the member found for a name may stand later in the directory
  // than the one being judged.
  for (std::uint64_t index = 0; index < count; ++index)
    finder.add(index, archive.member(index).name);

  CatalogueReading catalogue(archive);
  std::optional<std::pair<DataKey, std::vector<std::string>>> judged;  // the last data read
  std::uint64_t checked = 0;
  for (std::uint64_t index = 0; index < count; ++index) {
    const MemberRecord member = archive.member(index);
    // Folders are passed over before the count and before the catalogue sees them, so they add to
    // neither.
    if (archive::isFolderName(member.name)) continue;
    ++checked;
    auto problem = [&](const std::string& text) { report({member.name, text}); };
    const CatalogueEntry entry = catalogue.take(member);
    switch (entry.use) {
      case rotation::LineUse::skipped:
        problem(entry.message.empty()
                    ? "beyond the 50 logos that rotela takes from an archive: it is never installed"
                    : "rotela skips it, saying \"" + entry.message + "\"");
        break;
      case rotation::LineUse::logo: {
        // The listing's name is looked up again as PKUNZIP would do it. If the entry of member 5
        // leads to member 2, member 5 can be listed but its data is never what gets installed.
        const std::optional<std::uint64_t> extracted = finder.find(entry.entry);
        if (!extracted) {
          problem("rotela would install it as " + entry.entry +
                  ", and PKUNZIP finds no member of that name: WIN.COM is not rebuilt");
        } else if (*extracted != index) {
          problem("rotela installs " + entry.entry + " from the member " +
                  archive.member(*extracted).name + ", so this one is never installed");
        } else if (const dos::Text refusal = archive::refusalToExtract(member); !refusal.empty()) {
          problem("PKUNZIP cannot extract it (" + refusal +
                  "): the run that chooses it does not rebuild WIN.COM");
        }
        break;
      }
      default: problem("rotela does not see it as a logo: its name does not end in .RLE");
    }
    // Only a member of a logo's size is read; larger ones are judged by their size.
    if (member.size_bytes > kMaxLogoBytes) {
      // A member skipped with a message has its reason already. The size is added for the others,
      // including one beyond the logo limit, whose message is empty.
      if (entry.use != rotation::LineUse::skipped || entry.message.empty()) {
        problem(withCommas(member.size_bytes) + " bytes, more than the " +
                withCommas(kMaxLogoBytes) + " that fit in WIN.COM");
      }
      // Leaves out both the data and the WIN.COM sum: the data is over the limit that dataProblems
      // reads with.
      continue;
    }
    if (archive::refusalToExtract(member).empty()) {
      // Only the latest verdict is kept, so memory does not grow with the archive; equal entries
      // that are not neighbours are read again.
      if (!judged || judged->first != dataKey(member)) {
        judged.emplace(dataKey(member), dataProblems(archive, index, member));
      }
      // Reported for each member under its own name, even when the data was read only once.
      for (const std::string& text : judged->second) problem(text);
    }
    if (pieces_bytes) {
      // Uses the size in the directory, so it also works for a member whose data could not be
      // read.
      if (const std::string win_com = winComProblem(*pieces_bytes, member.size_bytes);
          !win_com.empty()) {
        problem(win_com);
      }
    }
  }
  return checked;
}

}  // namespace rotela::logo
