/*
 * Puts hand-made archive tails into RLE.ZIP on a temporary drive C and asks of each whether its
 * comment names ABC.RLE.
 */
#include "rotation/recorded_comment.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/file_system.h"
#include "support/test_support.h"

namespace rotela {
namespace {

// The comment read back from the archive's last bytes, as the next run's
// catalogue takes it.
TEST(RecordedCommentTest, OnlyAnEndRecordEndingInTheNameCounts) {
  const std::string record("PK\x05\x06", 4);
  // Builds a 22-byte end record (4 of signature, 16 zeros, 2 of comment length, low byte first)
  // and the comment after it. The length is given apart from the text, so a case can claim 9 for a
  // comment of 8 bytes.
  const auto ending = [&record](const std::string& comment, std::size_t length) {
    return "members..." + record + std::string(16, '\0') + static_cast<char>(length) + '\0' +
           comment;
  };
  const struct {
    const char* what;
    std::string bytes;
    bool names;
  } cases[] = {
      {"as PKZIP writes it", ending("ABC.RLE ", 8), true},
      {"in lower case, blanks around", ending(" abc.rle  ", 10), true},
      {"the old comment", ending("ABB.RLE ", 8), false},
      {"none", ending("", 0), false},
      {"another name that ends the same", ending("XABC.RLE", 8), false},
      {"bytes after the comment", ending("ABC.RLE ", 8) + "x", false},
      {"a length that is not the comment's", ending("ABC.RLE ", 9), false},
      {"no end record", "ABC.RLE ", false},
      {"shorter than a record", "PK", false},
  };
  test::TempDir drive;
  dos::FileSystem files(dos::DosDrives('C', {}, drive.path()));
  for (const auto& c : cases) {
    test::writeFile(drive / "RLE.ZIP", c.bytes);
    // The file is written as RLE.ZIP and asked for as \rle.zip, so the lookup must ignore case.
    EXPECT_EQ(rotation::commentNames(files, "\\rle.zip", "ABC.RLE"), c.names) << c.what;
  }
  // A missing archive must give false, not an exception.
  EXPECT_FALSE(rotation::commentNames(files, "\\missing.zip", "ABC.RLE"));
}

}  // namespace
}  // namespace rotela
