/*
 * Checks the text of a PKUNZIP listing, field by field and then as whole lines, against the
 * columns and limits in `listing::` that the catalogue reader goes by. Each test fills a
 * MemberRecord or passes plain values, and compares the returned text exactly or by column. Column
 * constants count from 1 and substr from 0, hence the `- 1` at the name column. The aim throughout
 * is that no size, method, name or comment can shift a column or pass for another kind of line.
 * The tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "archive/listing.h"
#include "archive/zip_archive.h"

namespace rotela::archive {
namespace {

// The catalogue reader's view of a size field: the number in columns 1 to 7,
// blanks skipped.
double sizeFieldValue(std::string_view line) {
  // strtod reads both forms of the field: "  47608" gives 47608 and "1.235E8" gives 123500000.
  std::string field;
  for (char c : line.substr(0, listing::kSizeColumns)) {
    if (c != ' ') field += c;
  }
  return std::strtod(field.c_str(), nullptr);
}

// Up to 9999999 the number is written in full. Above that it turns to exponent form, because a
// number cut to seven digits would read as a wrong but believable size.
TEST(ArchiveListingTest, SizeFieldsAreSevenColumnsAndNeverCut) {
  struct Case {
    std::uint64_t bytes;
    std::string_view field;
  };
  const Case cases[] = {
      {0, "      0"},
      {47608, "  47608"},
      {9999999, "9999999"},
      {10000000, "1.000E7"},
      {123456789, "1.235E8"},
      {999960000, "1.000E9"},   // rounding up carries into the exponent
      {9999999999, "1.00E10"},  // and a longer exponent takes a digit
      {std::numeric_limits<std::uint64_t>::max(), "1.84E19"},
  };
  for (const Case& c : cases) {
    const dos::Text field = formatSize(c.bytes);
    EXPECT_EQ(field, c.field) << c.bytes;
    const double read = sizeFieldValue(field);
    // Two decimals are the fewest shown, so rounding is off by at most 0.005 in a leading figure
    // of 1 or more, which is 0.5%. For 0 bytes the tolerance is 0 and the value must be exact.
    EXPECT_NEAR(read, static_cast<double>(c.bytes), static_cast<double>(c.bytes) * 0.005) << field;
  }
}

TEST(ArchiveListingTest, MemberLineKeepsItsColumns) {
  MemberRecord member;
  member.name = "logos/abc.rle";
  member.size_bytes = 1234;
  member.compressed_bytes = 567;
  member.method = 8;
  member.crc = 0x1a2b3c;
  member.modified = DosTime{1993, 3, 5, 9, 7};
  const dos::Text line = memberLine(member);
  // The ratio is the share saved: 1 - 567/1234 is 54%. The CRC is padded to eight digits, and the
  // name starts at offset 61.
  EXPECT_EQ(line, "   1234  Deflated     567    54%  03-05-93  09:07  001a2b3c  logos/abc.rle");
  EXPECT_EQ(line.substr(listing::kNameColumn - 1), "logos/abc.rle");

  // Wide fields, an encrypted member and odd names leave the name where it is.
  member.size_bytes = 123456789012;
  member.compressed_bytes = 0;
  member.method = 12345;
  member.encrypted = true;
  member.name = "x";
  const dos::Text wide = memberLine(member);
  EXPECT_EQ(wide.substr(0, listing::kSizeColumns), "1.23E11");
  // The asterisk of an encrypted member takes the blank just before the name column, so the name
  // itself does not move.
  EXPECT_EQ(wide.substr(listing::kNameColumn - 2), "*x");
  EXPECT_EQ(columnHeading().substr(listing::kNameColumn - 1), "Name");
}

// An empty member must not divide by zero. A member that grew has a negative ratio, 10 to 15 bytes
// being -50%, and the lowest value is held at -999% because the field has five columns.
TEST(ArchiveListingTest, Ratios) {
  EXPECT_EQ(formatRatio(0, 0), "   0%");
  EXPECT_EQ(formatRatio(1000, 460), "  54%");
  EXPECT_EQ(formatRatio(1000, 0), " 100%");
  EXPECT_EQ(formatRatio(10, 15), " -50%");
  EXPECT_EQ(formatRatio(1, 100000), "-999%");
}

// DOS PKUNZIP's names, each in its 8 columns: the compressed size and the
// name stay where the catalogue reader finds them.
TEST(ArchiveListingTest, MethodNamesAreDosPkunzipsAndFitTheirColumn) {
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {0, "Stored"},   {1, "Shrunk"},   {2, "Reduced1"},   {3, "Reduced2"},
      {4, "Reduced3"}, {5, "Reduced4"}, {6, "Imploded"},   {8, "Deflated"},
      {9, "Defl64"},   {12, "BZip2"},   {65535, "#65535"},
  };
  MemberRecord member;
  member.name = "abc.rle";
  member.size_bytes = 47608;
  member.compressed_bytes = 1234567;
  for (const auto& [method, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(methodName(method), name);
    member.method = method;
    const dos::Text line = memberLine(member);
    // Eight columns of name and one blank: "Stored" is followed by three blanks, "Reduced1" by
    // one.
    EXPECT_EQ(line.substr(9, 9), dos::Text(name) + dos::Text(9 - name.size(), ' '));
    // Seven digits fill the compressed field completely, so a method name one character too long
    // would show here.
    EXPECT_EQ(line.substr(18, listing::kSizeColumns), "1234567");
    EXPECT_EQ(line.substr(listing::kNameColumn - 1), "abc.rle");
  }
}

// The rotation skips a member by the name its line shows: each name the
// listing writes is one the rotation knows, and no method PKUNZIP extracts is
// one the rotation would skip.
TEST(ArchiveListingTest, MethodNamesAreTheOnesTheRotationJudges) {
  // The counter is wider than the method field on purpose: a 16-bit one would wrap from 65535 to 0
  // and the loop would never end.
  for (unsigned method = 0; method <= 0xFFFF; ++method) {
    const dos::Text name = methodName(static_cast<std::uint16_t>(method));
    const auto known =
        std::find_if(std::begin(listing::kListedMethods), std::end(listing::kListedMethods),
                     [&name](const listing::ListedMethod& m) { return m.listed == name; });
    if (known == std::end(listing::kListedMethods)) {
      EXPECT_EQ(name, "#" + std::to_string(method));
      continue;
    }
    MemberRecord member;
    member.method = static_cast<std::uint16_t>(method);
    // Reads as an implication: where the table says a method is not extracted, refusalToExtract
    // must give a reason. The opposite case, marked extracted but refused, is not tested here.
    EXPECT_TRUE(known->extracted || !refusalToExtract(member).empty()) << name;
  }
}

TEST(ArchiveListingTest, CommentLineIsOneLineWithTheMarkerOnce) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> comment;
    std::string_view line;
  };
  using namespace std::string_view_literals;
  // An absent comment and an empty one give the same line, without " - ". CR LF counts as one line
  // end and becomes one blank, so two pairs give two; other control bytes become "?". The sv
  // suffix keeps the text after the NUL, and the literal is split so that "b" is not read as a
  // digit of \x1a.
  const Case cases[] = {
      {"RLE.ZIP", "ABC.RLE ", "Searching ZIP: RLE.ZIP - ABC.RLE "},
      {"RLE.ZIP", std::nullopt, "Searching ZIP: RLE.ZIP"},
      {"RLE.ZIP", "", "Searching ZIP: RLE.ZIP"},
      {"RLE.ZIP", "one\r\ntwo\nthree\rfour", "Searching ZIP: RLE.ZIP - one two three four"},
      {"RLE.ZIP",
       "a\x1a"
       "b\0c\td"sv,
       "Searching ZIP: RLE.ZIP - a?b?c?d"},
      {"RLE.ZIP", "\r\n\r\n", "Searching ZIP: RLE.ZIP -   "},
      {"RLE.ZIP", "\x82t\xe9", "Searching ZIP: RLE.ZIP - \x82t\xe9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commentLine(c.name, c.comment), c.line);
  }
  // Longer than the reader takes: cut, so that it still reads the listing.
  const dos::Text longest = commentLine("RLE.ZIP", dos::Text(65535, 'x'));
  EXPECT_EQ(longest.size(), listing::kMaxLineBytes);
  EXPECT_TRUE(longest.starts_with("Searching ZIP: RLE.ZIP - xxx"));
  MemberRecord member;
  member.name = dos::Text(65535, 'n');
  // The same limit holds for member lines. The cut falls in the name at the end, so the columns
  // before it survive.
  EXPECT_EQ(memberLine(member).size(), listing::kMaxLineBytes);
}

TEST(ArchiveListingTest, NamesCannotFakeLinesOrTheCommentMarker) {
  using namespace std::string_view_literals;
  EXPECT_EQ(listedName("Caf\x82.RLE"), "Caf\x82.RLE");
  // Unlike in a comment, CR and LF in a name become one "?" each, so the name keeps its length.
  EXPECT_EQ(listedName("a\r\nb\x1a\0c"sv), "a??b??c");
  EXPECT_EQ(listedName("searching zip: x - y.rle"), "searching zip? x - y.rle");
  EXPECT_EQ(listedName("SEARCHING ZIP:SEARCHING ZIP:"), "SEARCHING ZIP?SEARCHING ZIP?");
  // The fixed lines are searched in upper case for the two texts that would make them look like a
  // comment line or a logo member.
  for (const dos::Text& line : {headerLine(), columnHeading(), columnRule(), totalsRule()}) {
    EXPECT_EQ(dos::upperCase(line).find("SEARCHING ZIP:"), dos::Text::npos) << line;
    EXPECT_EQ(dos::upperCase(line).find(".RLE"), dos::Text::npos) << line;
  }
}

TEST(ArchiveListingTest, TotalsAddUpAndAreNoMemberLine) {
  ListingTotals totals;
  MemberRecord member;
  member.size_bytes = 6000000;
  member.compressed_bytes = 3000000;
  totals.add(member);
  totals.add(member);
  // Totals use the member line's columns: two sizes of 6000000 make 12000000, past seven digits
  // and so "1.200E7", while the compressed sum still fits in full. "2 files" stands where a name
  // would.
  const dos::Text line = totalsLine(totals);
  EXPECT_EQ(line.substr(0, listing::kSizeColumns), "1.200E7");
  EXPECT_EQ(line.substr(18, listing::kSizeColumns), "6000000");
  EXPECT_EQ(line.substr(listing::kNameColumn - 1), "2 files");
}

}  // namespace
}  // namespace rotela::archive
