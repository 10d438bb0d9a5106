// The write-back's rollback journal: its format read back whole or not at all.
#include "image/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "posix/refusal.h"
#include "support/replaced_calls.h"
#include "support/test_support.h"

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

// A journal that cannot be made durable is not left behind: the image has not
// changed, and the next run must not roll back or speak of a killed run.
TEST(JournalWrite, AJournalThatCannotBeMadeDurableIsRemoved) {
  const JournalIdentity identity{7, 123456, 1474560, 2};
  const std::vector<JournalRecord> records = {{512, std::string(1024, 'f')}};
  for (const int failing_fsync : {1, 2}) {  // the journal's own, then its folder's
    SCOPED_TRACE(failing_fsync);
    TempDir tmp;
    const std::string path = tmp.path() + "/disk.img.rotela-journal";
    static int fsyncs;
    static int failing;
    fsyncs = 0;
    failing = failing_fsync;
    ReplacedCalls calls;
    calls->fsync = [](int fd) {
      if (++fsyncs == failing) {
        errno = EIO;
        return -1;
      }
      return ReplacedCalls::host().fsync(fd);
    };
    EXPECT_THROW(image::writeJournal(path, identity, records), posix::Refusal);
    struct stat info {};
    EXPECT_NE(::stat(path.c_str(), &info), 0) << "left: " << path;
  }
}

}  // namespace
}  // namespace rotela::test
