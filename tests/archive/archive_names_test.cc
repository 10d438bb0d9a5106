/*
 * Checks the text rules that the archive tools apply before they touch a member: decoding stored
 * names to code page 437, comparing them, refusing those that lead out of the target folder,
 * completing archive names, trimming a typed comment and choosing an action from the arguments.
 * The functions are called directly with literal strings, so no archive is built and the tests can
 * run in any order. Bytes such as \x82 are code page 437, while \xc3\xa9 is the same letter in
 * UTF-8.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/archive_name.h"
#include "archive/archive_tools.h"
#include "archive/command_lines.h"
#include "archive/member_name.h"

namespace rotela::archive {
namespace {

// Info-ZIP's Unicode path field for `utf8`, naming the stored bytes `raw`.
std::string unicodePathField(std::string_view raw, std::string_view utf8) {
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size()));
  // The ID 0x7075 comes low byte first, then the length: one version byte, four of CRC-32 and the
  // name. The length's high byte is fixed at 0, so `utf8` can have at most 250 bytes.
  std::string field = {'\x75', '\x70', static_cast<char>(5 + utf8.size()), '\0', '\1'};
  for (int shift = 0; shift < 32; shift += 8) field += static_cast<char>(crc >> shift & 0xFF);
  return field + std::string(utf8);
}

TEST(ArchiveNamesTest, MemberNamesInCodePage437) {
  // The explicit length keeps the NUL bytes. The reader has to step over this field by its stated
  // size of 5 to reach the Unicode path behind it.
  const std::string other = std::string("\x55\x54\x05\0\1\0\0\0\0", 9);  // a time field
  struct Case {
    std::string raw;
    bool utf8_flag;
    std::string extra;
    std::optional<std::string> expected;
  };
  // The UTF-8 flag decides first. Without it, a Unicode path field counts only if its CRC-32
  // matches the stored name: for "cafe.rle" the CRC is that of other bytes, as after a rename by a
  // tool that left the field alone, so the stored name stands.
  const Case cases[] = {
      {"caf\xc3\xa9.rle", true, "", "caf\x82.rle"},
      {"caf\x82.rle", true, "", std::nullopt},  // flagged, but no UTF-8: damaged
      {"caf\x82.rle", false, "", "caf\x82.rle"},
      {"caf\xc3\xa9.rle", false, "", "caf\xc3\xa9.rle"},  // unflagged bytes are code page 437
      {"abc.rle", false, "", "abc.rle"},
      {"caf_.rle", false, other + unicodePathField("caf_.rle", "caf\xc3\xa9.rle"), "caf\x82.rle"},
      {"cafe.rle", false, unicodePathField("caf\xc3\xa9.rle", "caf\xc3\xa9.rle"),
       "cafe.rle"},  // not these bytes
      {"caf?.rle", false, unicodePathField("caf?.rle", "caf\xc3\xa9.rle"), "caf\x82.rle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(memberNameCp437(c.raw, c.utf8_flag, c.extra), c.expected);
  }
}

TEST(ArchiveNamesTest, MatchingAndBaseNames) {
  EXPECT_TRUE(sameMemberName("logos/abc.rle", "LOGOS\\ABC.RLE"));
  EXPECT_TRUE(sameMemberName("abc.rle", "ABC.RLE"));
  EXPECT_FALSE(sameMemberName("abc.rle", "abc.rl"));
  // \x82 and \x90 are the small and capital forms of one accented letter, and they stay different
  // names.
  EXPECT_FALSE(sameMemberName("caf\x82.rle", "CAF\x90.RLE"));  // only a to z fold
  EXPECT_EQ(baseName("a/b\\c.rle"), "c.rle");
  EXPECT_EQ(baseName("c.rle"), "c.rle");
  EXPECT_EQ(baseName("logos/"), "");
  EXPECT_TRUE(isFolderName("logos/"));
  EXPECT_FALSE(isFolderName("logos"));
}

TEST(ArchiveNamesTest, HostileNames) {
  // Refused are a ".." part, a drive colon in any part, a leading slash and a backslash, which DOS
  // would take as a separator.
  for (std::string_view name : {"../evil.rle", "a/../../evil.rle", "..", "C:evil.rle",
                                "a/c:evil.rle", "/evil.rle", "\\evil.rle", "dir\\evil.rle"}) {
    EXPECT_FALSE(hostileReason(name).empty()) << name;
  }
  // Two dots inside a longer part, as in "a..b.rle", do not climb and must stay allowed.
  for (std::string_view name : {"evil.rle", "a/b/evil.rle", "a..b.rle", "./abc.rle", "logos/"}) {
    EXPECT_TRUE(hostileReason(name).empty()) << name;
  }
}

TEST(ArchiveNamesTest, DefaultExtension) {
  EXPECT_EQ(withDefaultExtension("\\windows\\rle\\RLE"), "\\windows\\rle\\RLE.ZIP");
  EXPECT_EQ(withDefaultExtension("\\windows\\rle\\rle.zip"), "\\windows\\rle\\rle.zip");
  EXPECT_EQ(withDefaultExtension("D:RLE"), "D:RLE.ZIP");
  // Only a dot in the last part counts as an extension, so the one in "my.logos" does not stop
  // ".ZIP" from being added. A path that ends in a backslash has no file name to complete and
  // stays as it is.
  EXPECT_EQ(withDefaultExtension("\\my.logos\\RLE"), "\\my.logos\\RLE.ZIP");
  EXPECT_EQ(withDefaultExtension("logos/rle.arc"), "logos/rle.arc");
  EXPECT_EQ(withDefaultExtension("\\logos\\"), "\\logos\\");
  EXPECT_EQ(shownFileName("/drive/MY-LOGOS/rle.zip"), "RLE.ZIP");
  // The host's UTF-8 name is converted to code page 437, and only a to z are raised: \x82 stays
  // the small letter.
  EXPECT_EQ(shownFileName("/drive/caf\xc3\xa9.zip"), "CAF\x82.ZIP");
}

TEST(ArchiveNamesTest, CommentLosesOneFinalLineEnd) {
  EXPECT_EQ(commentFromInput("ABC.RLE \r\n"), "ABC.RLE ");
  EXPECT_EQ(commentFromInput("ABC.RLE\n"), "ABC.RLE");
  EXPECT_EQ(commentFromInput("ABC.RLE\r"), "ABC.RLE");
  EXPECT_EQ(commentFromInput("a\r\nb\r\n\r\n"), "a\r\nb\r\n");
  // LF CR is not a line end pair, so only the final CR goes.
  EXPECT_EQ(commentFromInput("a\n\r"), "a\n");
  EXPECT_EQ(commentFromInput("ABC"), "ABC");
  EXPECT_EQ(commentFromInput(""), "");
}

TEST(ArchiveNamesTest, CommandLines) {
  using Action = ToolCommand::Action;
  struct Case {
    std::vector<dos::Text> arguments;
    Action pkunzip;
    Action pkzip;
  };
  // Switches are accepted in either case, and each belongs to one program: -v to PKUNZIP, -z to
  // PKZIP. Both want exact argument counts, so a missing or extra argument gives usage, and so
  // does a switch where the archive's name should be.
  const Case cases[] = {
      {{"-v", "RLE"}, Action::list, Action::usage},
      {{"-V", "RLE"}, Action::list, Action::usage},
      {{"RLE", "ABC.RLE"}, Action::extract, Action::usage},
      {{"-z", "RLE"}, Action::usage, Action::comment},
      {{"-Z", "RLE"}, Action::usage, Action::comment},
      {{"/?"}, Action::help, Action::help},
      {{}, Action::usage, Action::usage},
      {{"RLE"}, Action::usage, Action::usage},
      {{"-v"}, Action::usage, Action::usage},
      {{"-x", "RLE"}, Action::usage, Action::usage},
      {{"-v", "-z"}, Action::usage, Action::usage},
      {{"-v", "RLE", "ABC.RLE"}, Action::usage, Action::usage},
      {{"-z", "RLE", "more"}, Action::usage, Action::usage},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsePkunzipArguments(c.arguments).action, c.pkunzip)
        << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsePkzipArguments(c.arguments).action, c.pkzip)
        << ::testing::PrintToString(c.arguments);
  }
  // The parser hands the archive name on as typed; adding ".ZIP" is left to withDefaultExtension.
  const ToolCommand extract = parsePkunzipArguments({"\\windows\\rle\\RLE", "ABC.RLE"});
  EXPECT_EQ(extract.archive, "\\windows\\rle\\RLE");
  EXPECT_EQ(extract.member, "ABC.RLE");
}

}  // namespace
}  // namespace rotela::archive
