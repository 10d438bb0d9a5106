// The directory fields read outside minizip: an entry's Zip64 values and the
// end record's place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "archive/zip_fields.h"

namespace rotela::archive {
namespace {

std::string le(std::uint64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

// A directory entry named "a" whose fixed fields hold the three values, with `extra`.
std::string entryBytes(std::uint32_t size, std::uint32_t compressed, std::uint32_t header_at,
                       const std::string& extra) {
  std::string bytes = "PK\x01\x02" + le(20, 2) + le(20, 2) + le(0, 2) + le(8, 2) + le(0, 4) +
                      le(0x12345678, 4) + le(compressed, 4) + le(size, 4) + le(1, 2) +
                      le(extra.size(), 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                      le(header_at, 4);
  return bytes + "a" + extra;
}

TEST(ArchiveFieldsTest, Zip64ValuesStandInOrderForTheFieldsThatAreAllOnes) {
  constexpr std::uint32_t k = 0xFFFFFFFF;
  const std::string other("\x55\x54\x01\x00\x01", 5);  // a time field first
  struct Case {
    std::string label;
    std::uint32_t size, compressed, header_at;
    std::string zip64;  // the Zip64 field's data
    std::uint64_t want_size, want_compressed, want_header_at;
    bool want_header_in_zip64;
  };
  const Case cases[] = {
      {"none", 10, 5, 7, "", 10, 5, 7, false},
      {"all three", k, k, k, le(1ULL << 33, 8) + le(1ULL << 32, 8) + le(1ULL << 34, 8), 1ULL << 33,
       1ULL << 32, 1ULL << 34, true},
      {"the place alone", 10, 5, k, le(1ULL << 34, 8), 10, 5, 1ULL << 34, true},
      {"the sizes alone", k, k, 7, le(6, 8) + le(3, 8), 6, 3, 7, false},
      {"cut short", k, k, k, le(6, 8), 6, k, k, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string extra =
        other +
        (c.zip64.empty() ? "" : "\x01" + std::string(1, '\0') + le(c.zip64.size(), 2) + c.zip64);
    const std::string bytes = entryBytes(c.size, c.compressed, c.header_at, extra);
    std::optional<DirectoryEntry> entry = directoryEntryStart(bytes);
    ASSERT_TRUE(entry);
    takeVariableFields(*entry, std::string_view(bytes).substr(kDirectoryEntryBytes));
    EXPECT_EQ(entry->name, "a");
    EXPECT_EQ(entry->crc, 0x12345678u);
    EXPECT_EQ(entry->size_bytes, c.want_size);
    EXPECT_EQ(entry->compressed_bytes, c.want_compressed);
    EXPECT_EQ(entry->header_at, c.want_header_at);
    EXPECT_EQ(entry->header_at_in_zip64, c.want_header_in_zip64);
  }
  EXPECT_FALSE(directoryEntryStart("PK\x03\x04" + std::string(42, '\0')));
}

TEST(ArchiveFieldsTest, EndRecordIsTheLastThatFits) {
  const std::string record = "PK\x05\x06" + std::string(16, '\0');
  const std::string with_comment = record + le(3, 2) + "abc";
  EXPECT_EQ(endRecordAt("data" + with_comment), 4u);
  EXPECT_EQ(endRecordAt("data" + with_comment + "trailing"), 4u);
  EXPECT_EQ(endRecordAt("data" + record + le(9, 2) + "abc"), std::nullopt);  // past the end
  EXPECT_EQ(endRecordAt(with_comment.substr(0, 21)), std::nullopt);
  // A record in a comment that has room after it is the one found, as minizip finds it.
  const std::string inner = record + le(0, 2);
  EXPECT_EQ(endRecordAt(record + le(inner.size(), 2) + inner), 22u);
}

}  // namespace
}  // namespace rotela::archive
