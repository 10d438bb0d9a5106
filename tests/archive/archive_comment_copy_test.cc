// The comment-only copy of an archive by each way the host may offer: a clone
// of the file's blocks, a copy inside the kernel, or neither (the only way on a
// host other than Linux, and on file systems that refuse both), made to be
// refused here through the table of host calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "archive/comment_only_copy.h"
#include "dos/dos_error.h"
#include "posix/system_calls.h"
#include "support/test_support.h"

namespace rotela {
namespace {

// An archive of no members behind 300 KB of other bytes, with the comment "old".
std::string archiveWithOldComment() {
  std::string bytes;
  for (int i = 0; i < 300'000; ++i) bytes += static_cast<char>(i * 7 % 251);
  bytes += std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x03\x00", 2);
  return bytes + "old";
}

struct CopyCase {
  const char* name;
  int clone_error;  // 0: the host's own call
  int copy_error;
};

class CommentOnlyCopy : public testing::TestWithParam<CopyCase> {
 protected:
  ~CommentOnlyCopy() override { posix::systemCalls() = saved_; }
  posix::SystemCalls saved_ = posix::systemCalls();
};

int clone_error = 0;
int copy_error = 0;

void refuseAsAsked() {
  posix::systemCalls().ioctl = [](int fd, unsigned long request, void* argument) {
    if (clone_error == 0) return posix::hostIoctl(fd, request, argument);
    errno = clone_error;
    return -1;
  };
  posix::systemCalls().copy_file_range = [](int from, off_t* from_at, int to, off_t* to_at,
                                            size_t size, unsigned flags) -> ssize_t {
    if (copy_error == 0) return posix::hostCopyFileRange(from, from_at, to, to_at, size, flags);
    errno = copy_error;
    return -1;
  };
}

TEST_P(CommentOnlyCopy, EveryWayGivesTheArchiveWithTheNewCommentOrLeavesItAsItWas) {
  const test::TempDir folder;
  const std::string path = folder.path() + "/RLE.ZIP";
  const std::string before = archiveWithOldComment();
  test::writeFile(path, before);
  clone_error = GetParam().clone_error;
  copy_error = GetParam().copy_error;
  refuseAsAsked();

  const bool fails = copy_error == EIO;
  try {
    EXPECT_TRUE(archive::replaceCommentOnly(dos::hostFileName(path), "old", 0, "a new one"));
    EXPECT_FALSE(fails);
  } catch (const dos::Failure& failure) {
    EXPECT_TRUE(fails);
    EXPECT_EQ(failure.code(), dos::ErrorCode::device_io_error);
  }
  const std::string expected =
      fails ? before
            : before.substr(0, before.size() - 5) + std::string("\x09\x00", 2) + "a new one";
  EXPECT_EQ(test::readFile(path).value_or(""), expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, CommentOnlyCopy,
                         testing::Values(CopyCase{"host", 0, 0},
                                         CopyCase{"no_clone", EOPNOTSUPP, 0},
                                         CopyCase{"neither", EOPNOTSUPP, ENOSYS},
                                         CopyCase{"across_file_systems", EXDEV, EXDEV},
                                         CopyCase{"copy_fault", EOPNOTSUPP, EIO}),
                         [](const testing::TestParamInfo<CopyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace rotela
