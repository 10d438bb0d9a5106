// The session around a run on an image drive: what the run itself raises is
// its caller's, not a refusal of the image; the image is left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/image_drive.h"
#include "posix/refusal.h"
#include "support/fat_image.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

TEST(ImageSession, WhatTheRunRaisesReachesItsCallerAsRaised) {
  const FatImage image(ImageLayout::floppy, {{"WINDOWS/WIN.COM", "the first WIN.COM"}});
  const std::string before = image.bytes();
  TempDir tmp;
  // The image is handed over as drive C through the environment, and TMPDIR points to an empty
  // folder of the test's own, so anything the session leaves behind shows up there.
  ASSERT_EQ(setenv("DOSDRIVE_C", image.path().c_str(), 1), 0);
  ASSERT_EQ(setenv("TMPDIR", tmp.path().c_str(), 1), 0);
  // The session may raise this same type for faults of the image, so the text and the status 3
  // must both come back unchanged. The return type is spelled out because a body that only throws
  // would be deduced as void.
  const auto refuses = [](const dos::DriveOverrides&) -> int {
    throw posix::Refusal("the run's own", 3);
  };
  const auto fails = [](const dos::DriveOverrides&) -> int {
    throw std::filesystem::filesystem_error("the run's own", std::error_code());
  };
  for (const bool rotating : {true, false}) {
    SCOPED_TRACE(rotating ? "a run" : "a reader");
    // Gives both entry points one shape, dropping the extra BeforeShown argument of
    // runOnImageDrive.
    const auto on = [rotating](const std::function<int(const dos::DriveOverrides&)>& run) {
      if (!rotating) return image::readFromImageDrive("\\windows\\rle\\", "test", run);
      return image::runOnImageDrive("\\windows\\rle\\", std::chrono::seconds(1),
                                    [&](const dos::DriveOverrides& drives,
                                        const image::BeforeShown&) { return run(drives); });
    };
    try {
      (void)on(refuses);
      ADD_FAILURE() << "the run's refusal was not raised again";
    } catch (const posix::Refusal& refusal) {
      EXPECT_EQ(refusal.message(), "the run's own");
      EXPECT_EQ(refusal.exitStatus(), 3);
    }
    EXPECT_THROW((void)on(fails), std::filesystem::filesystem_error);
  }
  // Compared inside EXPECT_TRUE so that a failure does not print the whole image.
  EXPECT_TRUE(image.bytes() == before) << "the image was changed";
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "a private folder was left";
}

}  // namespace
}  // namespace rotela::test
