/*
 * Checks how the listing of a ZIP archive becomes a catalogue of logo files, working on strings
 * and a small file held in memory. The tests cover each stage: bytes are cut into lines, a line is
 * split by columns into a comment, a member or something else, and a member's size, name, method
 * and encryption mark decide whether it is taken, skipped or oversize. Number reading and
 * upper-casing, which these stages rest on, have tables of their own. Table rows share no state,
 * so their order does not matter. Expected failures are compared by their DOS error code.
 */
#include "rotation/catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "rotation/listing_reader.h"
#include "rotation/size_field.h"
#include "support/raised_code.h"

namespace rotela {
namespace {

using test::raisedCode;

// A member line with the size field as given and the name from column 62.
std::string memberLine(const std::string& size, const std::string& name) {
  std::string line = size;
  // The padding makes the name start at column 62, counted from 1. A size field longer than 61
  // characters would be cut here.
  line.resize(61, ' ');
  return line + name;
}

// One listing line and what must be read from it. A row of kind other is checked for its kind
// alone, so its text and size have no effect.
struct LineCase {
  const char* what;
  std::string line;
  rotation::ListingLine::Kind kind;
  std::string text;  // last_logo or entry
  // Compared exactly, without a tolerance; rows that are not members leave it at 0.
  float size = 0;
};

class ListingLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ListingLineTest, ReadsTheColumns) {
  const LineCase& c = GetParam();
  const rotation::ListingLine line = rotation::readListingLine(c.line);
  EXPECT_EQ(line.kind, c.kind);
  if (c.kind == rotation::ListingLine::Kind::comment) {
    EXPECT_EQ(line.last_logo, c.text);
  }
  if (c.kind == rotation::ListingLine::Kind::member) {
    EXPECT_EQ(line.entry, c.text);
    EXPECT_EQ(line.size, c.size);
  }
}

// A comment's text starts two characters after the first dash from column 14 on. In the MY-LOGOS
// row that dash is at column 19, so the L at column 20 is passed over and the text begins with
// OGOS. A member needs .RLE at or after column 62, and its entry is the name before that, cut or
// padded to 8 characters, plus .RLE: BIG gets five blanks, LOGOS/ABC becomes LOGOS/AB. A search
// marker without a dash does not make a comment, so such a line can still be a member.
INSTANTIATE_TEST_SUITE_P(
    Lines, ListingLineTest,
    testing::Values(
        LineCase{"comment", "SEARCHING ZIP: X - ABC.RLE", rotation::ListingLine::Kind::comment,
                 "ABC.RLE"},
        LineCase{"first dash at or after 14 wins", "SEARCHING ZIP: \\MY-LOGOS\\RLE.ZIP - ABC.RLE",
                 rotation::ListingLine::Kind::comment, "OGOS\\RLE.ZIP - ABC.RLE"},
        LineCase{"dash before column 14 is not looked at", "A-SEARCHING ZIP: RLE.ZIP - X.RLE",
                 rotation::ListingLine::Kind::comment, "X.RLE"},
        LineCase{"marker anywhere", "  PKUNZIP SEARCHING ZIP: RLE.ZIP - X.RLE ",
                 rotation::ListingLine::Kind::comment, "X.RLE "},
        LineCase{"dash next to last", "SEARCHING ZIP: RLE.ZIP -X",
                 rotation::ListingLine::Kind::comment, ""},
        LineCase{"marker without dash is tried as a member",
                 memberLine("  100", "SEARCHING ZIP:.RLE"), rotation::ListingLine::Kind::member,
                 "SEARCHIN.RLE", 100},
        LineCase{"member", memberLine("  12000", "BIG.RLE"), rotation::ListingLine::Kind::member,
                 "BIG     .RLE", 12000},
        LineCase{"marker right at column 62", memberLine("1", ".RLE"),
                 rotation::ListingLine::Kind::member, "        .RLE", 1},
        LineCase{"long name is cut", memberLine("2", "LOGOS/ABC.RLE"),
                 rotation::ListingLine::Kind::member, "LOGOS/AB.RLE", 2},
        LineCase{"inside a longer word", memberLine("3", "ABC.RLEX"),
                 rotation::ListingLine::Kind::member, "ABC     .RLE", 3},
        LineCase{"marker before column 62 only",
                 std::string(40, ' ') + "ABC.RLE" + std::string(30, ' '),
                 rotation::ListingLine::Kind::other, ""},
        LineCase{"short line", "ABC.RLE", rotation::ListingLine::Kind::other, ""},
        LineCase{"size of a short line is the whole line", std::string(61, ' ') + ".RLE",
                 rotation::ListingLine::Kind::member, "        .RLE", 0}));

// The text is taken from two characters past the dash. With the dash next to last, that start lies
// just behind the end and gives an empty text; with the dash last it lies one further, which is an
// error and not an empty name.
TEST(ListingLineTest, DashAsLastByteRaisesIllegalFunctionCall) {
  EXPECT_EQ(raisedCode([] { (void)rotation::readListingLine("SEARCHING ZIP: RLE.ZIP -"); }),
            dos::ErrorCode::illegal_function_call);
}

struct SizeCase {
  std::string field;
  float value;
};

class SizeFieldTest : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeFieldTest, ReadsTheNumber) {
  // The comparison is exact. A float holds whole numbers up to 16777216 without rounding, so
  // 12345678 comes back unchanged.
  EXPECT_EQ(rotation::readSizeField(GetParam().field), GetParam().value);
}

// Blanks, tabs, CR and LF inside a decimal number are passed over, so "1 2" is 12, and reading
// stops at the first character that cannot continue the number: 1.5.5 gives 1.5. E and D both
// start an exponent, and one without digits is ignored. &H reads hexadecimal, &O or a bare &
// octal, so &17 is 1 * 8 + 7 = 15, and &HFFFF is 65535, not -1. A blank right after the & leaves
// no digits and gives 0, as does text without a number or a value too small to hold.
INSTANTIATE_TEST_SUITE_P(
    Fields, SizeFieldTest,
    testing::Values(SizeCase{"  47608", 47608}, SizeCase{"47608.5", 47608.5f}, SizeCase{"1 2", 12},
                    SizeCase{" \t1\r\n2 ", 12}, SizeCase{"-12", -12}, SizeCase{"+ 7", 7},
                    SizeCase{"1.5.5", 1.5f}, SizeCase{"1E3", 1000}, SizeCase{"1D+3", 1000},
                    SizeCase{"25E-1", 2.5f}, SizeCase{"1E", 1}, SizeCase{"12AB", 12},
                    SizeCase{"", 0}, SizeCase{"       ", 0}, SizeCase{"ABC", 0}, SizeCase{".", 0},
                    SizeCase{".5", 0.5f}, SizeCase{"1.235E8", 1.235e8f},
                    SizeCase{"12345678", 12345678}, SizeCase{"&H1F", 31}, SizeCase{"&HFFFF", 65535},
                    SizeCase{"&O17", 15}, SizeCase{"&17", 15}, SizeCase{"& 17", 0},
                    SizeCase{"&H", 0}, SizeCase{"100#", 100}, SizeCase{"1E-99", 0}));

// -1E39 would fit a double but not a float, which ends near 3.4E38; 1D309 and 1E999 are beyond a
// double too. All must raise, unlike 1E-99 in the table above, which quietly becomes 0.
TEST(SizeFieldTest, BeyondRangeRaisesOverflow) {
  for (const char* field : {"1E999", "1D309", "-1E39"}) {
    EXPECT_EQ(raisedCode([&] { (void)rotation::readSizeField(field); }), dos::ErrorCode::overflow)
        << field;
  }
}

// An input file over a fixed text, handed out a few bytes at a time.
class TextFile final : public dos::InputFile {
 public:
  explicit TextFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    // The step of three is what splits "ab\n\r\nc" into "ab\n" and "\r\nc", with the LF and the CR
    // in different reads; another step would move that boundary. at_ never passes the size, so the
    // subtraction cannot wrap, and at the end n is 0.
    const std::size_t n = std::min({size, std::size_t{3}, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// Asks atEnd before each read, so an empty file gives no lines and not one empty line. The reader
// takes ownership of the file.
std::vector<std::string> lines(const std::string& bytes) {
  rotation::ListingReader reader(std::make_unique<TextFile>(bytes));
  std::vector<std::string> result;
  while (!reader.atEnd()) result.push_back(reader.readLine());
  return result;
}

// A CR ends a line and takes an LF right behind it along, so CR LF is one break while CR CR leaves
// an empty line between. NUL bytes are dropped. A Ctrl-Z ends the file even in mid-line: the b
// before it is still given, but a file that begins with one has no lines. Text without a line end
// at the close of the file counts as a line.
TEST(ListingReaderTest, LinesAsDosTextReadsThem) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V lines;
  };
  // The row with a NUL passes its length of 5, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"", V{}},
      {"a\r\nb\r\n", V{"a", "b"}},
      {"a\rb", V{"a", "b"}},
      {"a\r\rb", V{"a", "", "b"}},
      {"a\nb\nc", V{"a\nb\nc"}},      // LF alone ends nothing
      {"a\n\r\nb", V{"a\n\r\nb"}},    // a CR after a kept LF is kept
      {"ab\n\r\nc", V{"ab\n\r\nc"}},  // also when the LF ends a read and the CR begins the next
      {std::string("a\0b\r\n", 5), V{"ab"}},
      {"\x1a"
       "a\r\n",
       V{}},
      {"a\r\nb\x1a"
       "c\r\nd",
       V{"a", "b"}},  // nothing after a Ctrl-Z
      {"last", V{"last"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

// 32766 characters are the most a line may hold, its end not counted. The longer text has no line
// end, so the failure comes from the characters gathered alone.
TEST(ListingReaderTest, LineLengthLimit) {
  EXPECT_EQ(lines(std::string(32766, 'x') + "\r\n").front().size(), 32766u);
  EXPECT_EQ(raisedCode([] { (void)lines(std::string(32767, 'x')); }),
            dos::ErrorCode::illegal_function_call);
}

TEST(UpperCaseTest, OnlyAToZChangeWhereverTheyStand) {
  // Each byte value stands at the index equal to it, so a piece from start holds the values start,
  // start + 1 and so on.
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  // Every start and length, so that each byte falls both in whole blocks and in the tail.
  for (std::size_t start = 0; start < 40; ++start) {
    // 15, 16 and 17 lie around the edge of a 16-byte block, and 256 - start runs to the last byte
    // value. The fixed lengths always fit, since 39 + 100 is below 256; substr would otherwise
    // shorten the piece silently.
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16},
                               std::size_t{17}, std::size_t{100}, 256 - start}) {
      const std::string text = every_byte.substr(start, length);
      std::string expected = text;
      for (char& c : expected) {
        // Plain comparisons keep the expected text independent of the locale. Bytes from 0x80 up
        // fall outside a to z whether char is signed or not.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      std::string in_place = text;
      dos::upperCaseInPlace(in_place);
      EXPECT_EQ(in_place, expected) << start << " " << length;
      EXPECT_EQ(dos::upperCase(text), expected) << start << " " << length;
    }
  }
}

TEST(NameSyntaxTest, OnlyPlainNamesGoIntoCommandLines) {
  // The blanks that pad an entry to 8 characters must pass, or every short name would be refused;
  // bytes from 0x80 up pass as well.
  for (const char* plain : {"ABC     .RLE", "A-B_1.RLE", "\x80\x81.RLE"})
    EXPECT_FALSE(rotation::entryHoldsSyntax(plain));
  for (const char* bad : {"A|B.RLE", "A>B.RLE", "A<B.RLE", "..\\A.RLE", "C:A.RLE", "A/B.RLE",
                          "A*.RLE", "A?.RLE", "\"A\".RLE", "A+B.RLE", "A,B.RLE", "A;B.RLE",
                          "A=B.RLE", "%A%.RLE", "A&B.RLE", "A^B.RLE", "A\tB.RLE", "A\x1a.RLE"}) {
    EXPECT_TRUE(rotation::entryHoldsSyntax(bad)) << bad;
  }
  // A directory needs its backslashes, and it may also hold a star or a tab, which an entry may
  // not. Redirection, pipes, quotes and a control character such as 0x1b are refused in both
  // tables or here.
  EXPECT_FALSE(rotation::logoDirHoldsSyntax("\\MY LOGOS\\"));
  EXPECT_FALSE(rotation::logoDirHoldsSyntax("\\X {*}\\"));
  EXPECT_FALSE(rotation::logoDirHoldsSyntax("\\\tA\\"));  // the interpreter takes a tab for a blank
  for (const char* bad : {"\\A>B\\", "\\A|B\\", "\\A<B\\", "\\\"A\\", "\\A\x1b\\"}) {
    EXPECT_TRUE(rotation::logoDirHoldsSyntax(bad)) << bad;
  }
}

// Names that cannot be installed under the entry made of them are skipped at
// catalogue time: the device names, which DOS takes for the keyboard or
// nowhere, and names that a blank or the cut to 8 characters has changed.
TEST(NameSyntaxTest, UnusableNamesAreSkippedWithTheirReason) {
  constexpr std::string_view kDevice = " names a DOS device: skipping";
  constexpr std::string_view kUnusable = " name not usable in a command line: skipping";
  // An empty reason means the name is usable. A device is matched on the whole name before the
  // dot, so CONX and LPT pass, and so does COM5. LONGNAME fills the 8 characters exactly, while
  // LONGNAMES loses its S and is refused.
  const struct {
    const char* name;
    std::string_view reason;
  } cases[] = {
      {"CON.RLE", kDevice},   {"NUL.RLE", kDevice},   {"AUX.RLE", kDevice},
      {"PRN.RLE", kDevice},   {"COM1.RLE", kDevice},  {"COM4.RLE", kDevice},
      {"LPT1.RLE", kDevice},  {"LPT3.RLE", kDevice},  {"CLOCK$.RLE", kDevice},
      {"A B.RLE", kUnusable}, {" AB.RLE", kUnusable}, {"LONGNAMES.RLE", kUnusable},
      {"A|B.RLE", kUnusable}, {"COM5.RLE", ""},       {"CONX.RLE", ""},
      {"LPT.RLE", ""},        {"LONGNAME.RLE", ""},   {"AB.RLE", ""},
      {".RLE", ""},
  };
  for (const auto& c : cases) {
    // The reason is asked of the whole line, since the entry alone would not do: LONGNAMES.RLE and
    // LONGNAME.RLE both give the entry LONGNAME.RLE.
    const rotation::ListingLine line = rotation::readListingLine(memberLine("  100", c.name));
    EXPECT_EQ(rotation::unusableReason(line), c.reason) << c.name;
  }
}

// What a run does with each member line: the size is judged first, then the
// name, then what the listing shows of its extraction (the method column from
// column 10 and the encrypted mark in column 61).
TEST(MemberFateTest, SizeThenNameThenExtraction) {
  using Kind = rotation::MemberFate::Kind;
  // The limit is 47608 inclusive: that row gets past the size and is skipped for its method, while
  // 47609 is oversize. An oversize member has no reason text, even when its name and method are
  // bad too. A method word that is absent or unknown does not cause a skip.
  const struct {
    const char* size;
    const char* method;
    char mark;
    const char* name;
    Kind kind;
    std::string_view reason;
  } cases[] = {
      {"  100", "Stored", ' ', "A.RLE", Kind::taken, ""},
      {"  100", "Deflated", ' ', "A.RLE", Kind::taken, ""},
      {"  100", "Shrunk", ' ', "A.RLE", Kind::taken, ""},
      {"  100", "Reduced3", ' ', "A.RLE", Kind::taken, ""},
      {"  100", "Imploded", ' ', "A.RLE", Kind::taken, ""},
      {"  100", "BZip2", ' ', "A.RLE", Kind::taken, ""},
      {"  100", "", ' ', "A.RLE", Kind::taken, ""},          // no method column at all
      {"  100", "Tokenize", ' ', "A.RLE", Kind::taken, ""},  // no name the listing writes
      {"  100", "Deflated", '*', "A.RLE", Kind::skipped, " is encrypted: skipping"},
      {"  100", "Stored", '*', "A.RLE", Kind::skipped, " is encrypted: skipping"},
      {"  100", "Defl64", ' ', "A.RLE", Kind::skipped, " is compressed with Deflate64: skipping"},
      {"  100", "LZMA", ' ', "A.RLE", Kind::skipped, " is compressed with LZMA: skipping"},
      {"  100", "#17", ' ', "A.RLE", Kind::skipped, " is compressed with method 17: skipping"},
      {"  100", "Defl64", '*', "A+B.RLE", Kind::skipped,
       " name not usable in a command line: skipping"},
      {"  100", "Stored", ' ', "CON.RLE", Kind::skipped, " names a DOS device: skipping"},
      {"47608", "Defl64", ' ', "A.RLE", Kind::skipped, " is compressed with Deflate64: skipping"},
      {"47609", "Stored", ' ', "A.RLE", Kind::oversize, ""},
      {"50000", "Stored", ' ', "A+B.RLE", Kind::oversize, ""},
      {"50000", "Defl64", '*', "CON.RLE", Kind::oversize, ""},
  };
  for (const auto& c : cases) {
    // Five characters of size and four blanks put the method at column 10, so each size in the
    // table must be five wide. Padding to 60 then puts the mark in column 61 and the name at 62.
    std::string line = std::string(c.size) + "    " + c.method;
    line.resize(60, ' ');
    // The line is upper-cased before it is read, so Defl64 arrives as DEFL64 and must be
    // recognised in that form.
    const rotation::ListingLine read =
        rotation::readListingLine(dos::upperCase(line + c.mark + c.name));
    const rotation::MemberFate fate = rotation::memberFate(read);
    EXPECT_EQ(fate.kind, c.kind) << c.size << " " << c.method << " " << c.name;
    EXPECT_EQ(fate.reason, c.reason) << c.size << " " << c.method << " " << c.name;
  }
}

}  // namespace
}  // namespace rotela
