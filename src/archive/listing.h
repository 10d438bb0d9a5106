// The verbose listing of an archive, line by line, from member records, in
// the columns and limits that the catalogue reader keeps (listing_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dos/text.h"
#include "listing/listing_format.h"

namespace rotela::archive {

/// A date and time as an archive keeps them, in local time.
struct DosTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
};

/// What the listing shows of one member.
struct MemberRecord {
  dos::Text name;  ///< code page 437, as stored
  std::uint64_t size_bytes = 0;
  std::uint64_t compressed_bytes = 0;
  std::uint16_t method = 0;  ///< the ZIP compression method number
  std::uint32_t crc = 0;
  DosTime modified;
  bool encrypted = false;
  /// Where its local header is: entries that share one share their data.
  std::uint64_t header_at = 0;
};

/// The sums that the last line shows.
struct ListingTotals {
  std::uint64_t size_bytes = 0;
  std::uint64_t compressed_bytes = 0;
  std::uint64_t members = 0;
  void add(const MemberRecord& member);
};

/// `bytes` right-aligned in `width` columns; a number too long for them is
/// written as mantissa, E and exponent ("1.235E8"), rounded, so that it still
/// reads as about the same number.
[[nodiscard]] dos::Text formatSize(std::uint64_t bytes, std::size_t width = listing::kSizeColumns);

/// The name of a ZIP compression method as DOS PKUNZIP showed it ("Reduced3",
/// "Imploded"), at most 8 characters.
[[nodiscard]] dos::Text methodName(std::uint16_t method);

/// The space saved, as a percentage right-aligned in 5 columns ("  54%").
[[nodiscard]] dos::Text formatRatio(std::uint64_t size_bytes, std::uint64_t compressed_bytes);

/// `text` as one line: each line end (CR LF, LF or CR) becomes one blank and
/// every other control code a "?", so that a reader never ends or splits the
/// line there.
[[nodiscard]] dos::Text singleLine(std::string_view text);

/// A member name as its line shows it: control codes as "?", and a
/// "SEARCHING ZIP:" in it (any case) with "?" for the colon, so that only the
/// comment line carries that marker.
[[nodiscard]] dos::Text listedName(std::string_view name);

/// The line before the comment line: who writes the listing.
[[nodiscard]] dos::Text headerLine();

/// "Searching ZIP: " + `archive_name` + " - " + the comment on one line; without
/// a comment (or an empty one) the line ends after the name. At most kMaxLineBytes.
[[nodiscard]] dos::Text commentLine(std::string_view archive_name,
                                    std::optional<std::string_view> comment);

/// The two lines that head the member lines.
[[nodiscard]] dos::Text columnHeading();
[[nodiscard]] dos::Text columnRule();

/// One member's line: size, method, compressed size, ratio, date, time, CRC-32,
/// and the name from column 62. At most kMaxLineBytes.
[[nodiscard]] dos::Text memberLine(const MemberRecord& member);

/// The rule under the member lines and the line of totals.
[[nodiscard]] dos::Text totalsRule();
[[nodiscard]] dos::Text totalsLine(const ListingTotals& totals);

}  // namespace rotela::archive
