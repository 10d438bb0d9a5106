// Archives whose end record is not where minizip looks for it, or does not
// agree with their directory: PKUNZIP and PKZIP read them as Info-ZIP does
// where every member's own header agrees, and a rewrite that would lose
// members the end record does not count is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace rotela {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::readFile;
using test::writeFile;

const std::string kA(100, 'a');
const std::string kB(200, 'b');

class ArchiveEnds : public testing::Test {
 protected:
  ArchiveEnds() {
    writeFile(sources_ / "a.rle", kA);
    writeFile(sources_ / "b.rle", kB);
    const ProcessResult zip = test::runProcess(
        {test::hostProgram("zip", "zip"), "-q", "-X", drive_ / "base.zip", "a.rle", "b.rle"},
        {sources_.path(), {}, ""});
    EXPECT_EQ(zip.exit_status, 0);
    base_ = readFile(drive_ / "base.zip").value_or("");
    fs::create_directories(drive_ / "WORK");
  }

  // The archive's bytes with its end record's field at `at` (2 bytes) set to `value`.
  std::string withEndField(std::string bytes, std::size_t at, unsigned value) const {
    const std::size_t record = bytes.rfind(std::string("PK\x05\x06", 4));
    bytes[record + at] = static_cast<char>(value & 0xFF);
    bytes[record + at + 1] = static_cast<char>(value >> 8);
    return bytes;
  }

  ProcessResult tool(const std::string& name, std::vector<std::string> args,
                     const std::string& input = "") {
    args.insert(args.begin(), test::helperDir() + "/" + name);
    test::ProcessOptions options;
    options.working_dir = drive_ / "WORK";
    options.env["DOSDRIVE_C"] = drive_.path();
    options.input = input;
    return test::runProcess(args, options);
  }

  test::TempDir drive_, sources_;
  std::string base_;
};

TEST_F(ArchiveEnds, ReadAsInfoZipReadsThemWhereTheMembersAgree) {
  const std::string junk(65536, '\x11');
  std::string other_name = base_ + junk;
  other_name[30] = 'x';  // the first local header's name no longer matches the directory's
  const struct {
    const char* label;
    std::string bytes;
    std::string comment_line_end;  ///< how the comment line ends; empty for a refusal
  } cases[] = {
      {"a comment of 65,535 bytes", withEndField(base_, 20, 65535) + std::string(65535, 'c'),
       std::string(20, 'c')},
      {"a comment length of 40 with 10 bytes there", withEndField(base_, 20, 40) + "0123456789",
       "T.ZIP - 0123456789"},
      {"64 KiB after the end record", base_ + junk, "T.ZIP"},
      {"64 KiB after, a member's header that disagrees", other_name, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(drive_ / "T.ZIP", c.bytes);
    const ProcessResult listing = tool("pkunzip", {"-v", "\\T.ZIP"});
    if (c.comment_line_end.empty()) {
      EXPECT_EQ(listing.exit_status, 1);
      EXPECT_NE(listing.output.find("Cannot read \\T.ZIP: it is damaged"), std::string::npos)
          << listing.output;
      continue;
    }
    EXPECT_EQ(listing.exit_status, 0) << listing.output;
    EXPECT_NE(listing.output.find(c.comment_line_end + "\r\n"), std::string::npos);
    EXPECT_NE(listing.output.find("  b.rle\r\n"), std::string::npos) << listing.output;
    EXPECT_EQ(tool("pkunzip", {"\\T.ZIP", "b.rle"}).exit_status, 0);
    EXPECT_EQ(readFile(drive_ / "WORK/B.RLE"), kB);
    // The comment write makes an archive that ends as writers end them.
    EXPECT_EQ(tool("pkzip", {"-Z", "\\T"}, "NEW\r\n").exit_status, 0);
    const ProcessResult check = test::runProcess(
        {test::hostProgram("unzip", "unzip"), "-tq", drive_ / "T.ZIP"}, {".", {}, ""});
    EXPECT_EQ(check.exit_status, 0) << check.output;
    EXPECT_TRUE(readFile(drive_ / "T.ZIP").value_or("").ends_with(std::string("\x03\x00NEW", 5)));
  }
}

// An end record that counts 1 (or 0) of the 2 entries of its directory: the
// comment alone can still be put in its place, but a new archive made from
// the entries it counts would drop the others.
TEST_F(ArchiveEnds, WholeRewriteIsRefusedWhenTheCountsDisagree) {
  for (const unsigned count : {1u, 0u}) {
    SCOPED_TRACE(count);
    // Bytes after the record leave a whole new archive as the only way.
    const std::string bytes =
        withEndField(withEndField(base_, 8, count), 10, count) + std::string(100, '\x11');
    writeFile(drive_ / "T.ZIP", bytes);
    const ProcessResult rewrite = tool("pkzip", {"-Z", "\\T"}, "NEW\r\n");
    EXPECT_EQ(rewrite.exit_status, 1);
    EXPECT_NE(rewrite.output.find("counts fewer entries than its directory holds"),
              std::string::npos)
        << rewrite.output;
    EXPECT_EQ(readFile(drive_ / "T.ZIP"), bytes);
  }
}

}  // namespace
}  // namespace rotela
