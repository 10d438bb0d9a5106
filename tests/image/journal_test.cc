// The write-back's rollback journal: its format read back whole or not at all.
#include "image/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rotela::test {
namespace {

using image::JournalIdentity;
using image::JournalRecord;

TEST(JournalFormat, ReadsBackWholeOrNotAtAll) {
  const JournalIdentity identity{7, 123456, 1474560, 2};
  const std::vector<JournalRecord> records = {{512, std::string(1024, 'f')}, {70000, "dir"}};
  const std::string bytes = image::journalBytes(identity, records);
  const image::FoundJournal whole = image::parseJournal(bytes);
  ASSERT_TRUE(whole.whole);
  EXPECT_TRUE(whole.identity == identity);
  ASSERT_EQ(whole.records.size(), 2u);
  EXPECT_EQ(whole.records[1].offset, 70000u);
  EXPECT_EQ(whole.records[1].bytes, "dir");
  // Cut anywhere, or with any byte changed, it is a journal whose writing never ended.
  for (std::size_t length = 0; length < bytes.size(); length += 97)
    EXPECT_FALSE(image::parseJournal(bytes.substr(0, length)).whole) << length;
  for (std::size_t at = 0; at < bytes.size(); at += 101) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(image::parseJournal(changed).whole) << at;
  }
}

}  // namespace
}  // namespace rotela::test
