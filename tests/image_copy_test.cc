// The copy of an image's data when the clone is not to be had: holes stay
// holes, and a host that cannot tell data from holes still gets every byte.
#include "image/image_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "posix/system_calls.h"
#include "support/replaced_calls.h"
#include "support/test_support.h"

namespace rotela::image {
namespace {

// One MiB with data at its start and in its middle, a hole between.
std::string sparseImage(const std::string& path) {
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < 4096; ++i) {
    bytes[i] = static_cast<char>('A' + i % 26);
    bytes[(1 << 19) + i] = static_cast<char>('a' + i % 26);
  }
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  EXPECT_EQ(pwrite(fd, bytes.data(), 4096, 0), 4096);
  EXPECT_EQ(pwrite(fd, bytes.data() + (1 << 19), 4096, 1 << 19), 4096);
  EXPECT_EQ(ftruncate(fd, 1 << 20), 0);
  ::close(fd);
  return bytes;
}

std::string copied(const test::TempDir& folder) {
  const int from = ::open((folder / "old.img").c_str(), O_RDONLY);
  const int to = ::open((folder / "new.img").c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
  copyRange(from, 0, 1 << 20, to, 0, "new.img", nullptr);
  ::close(from);
  ::close(to);
  return test::readFile(folder / "new.img").value_or("");
}

TEST(ImageCopy, EveryByteArrivesWhetherOrNotTheHostTellsHolesApart) {
  test::TempDir folder;
  const std::string bytes = sparseImage(folder / "old.img");
  EXPECT_TRUE(copied(folder) == bytes);

  test::ReplacedCalls calls;
  calls->lseek = [](int fd, off_t offset, int whence) -> off_t {
    if (whence == SEEK_DATA || whence == SEEK_HOLE) {
      errno = EINVAL;
      return -1;
    }
    return ::lseek(fd, offset, whence);
  };
  EXPECT_TRUE(copied(folder) == bytes) << "data lost where the host cannot tell holes";
}

}  // namespace
}  // namespace rotela::image
