/*
 * Prints one archive's verbose listing to `out`: the header and comment lines, the column heading,
 * a line for each member in index order, then the totals summed along the way.
 */
#include "archive/archive_name.h"
#include "archive/archive_tools.h"
#include "archive/listing.h"
#include "archive/zip_archive.h"

namespace rotela::archive {

void listArchive(const dos::DosDrives& drives, std::string_view archive, ToolOutput& out) {
  const dos::Text path = withDefaultExtension(archive);
  const dos::HostName host = resolveArchive(drives, path);
  const ZipArchive zip(host, path);

  out.line(headerLine());
  out.line("");
  // Kept in a local because commentLine gets only a view of this text.
  const std::optional<dos::Text> comment = zip.comment();
  out.line(commentLine(shownFileName(host.path),
                       comment ? std::optional<std::string_view>(*comment) : std::nullopt));
  out.line("");
  out.line(columnHeading());
  out.line(columnRule());
  // One member at a time, so that memory stays small however many there are.
  ListingTotals totals;
  const std::uint64_t count = zip.memberCount();
  for (std::uint64_t index = 0; index < count; ++index) {
    const MemberRecord member = zip.member(index);
    out.line(memberLine(member));
    // Adds the exact sizes from the record, not the rounded form that memberLine may show.
    totals.add(member);
  }
  out.line(totalsRule());
  out.line(totalsLine(totals));
}

}  // namespace rotela::archive
