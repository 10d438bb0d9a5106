// The banner as redirected output receives it.
#include "app/banner.h"

#include <gtest/gtest.h>

#include <string>

#include "support/redirected_console.h"

namespace rotela {
namespace {

using test::RedirectedConsole;

TEST_F(RedirectedConsole, BannerIsFourFramedRowsInCodePage437) {
  rotation::Checkpoint checkpoint;
  // showBanner gets the checkpoint but must leave its label as set.
  checkpoint.set(rotation::Label::start);
  app::showBanner(console_, checkpoint);
  EXPECT_EQ(checkpoint.label(), rotation::Label::start);
  // 33 is the width inside the frame, which the padded text rows must match; 0xCD is the double
  // horizontal line of code page 437.
  const std::string frame(33, '\xCD');
  const std::string expected =
      " \xC9" + frame + "\xBB\r\n" + " \xBA Rotela  Ver 3.1  Logo rotator   \xBA\r\n" +
      " \xBA       for Windows 3.1           \xBA\r\n" + " \xC8" + frame + "\xBC\r\n";
  EXPECT_EQ(bytes(), expected);
}

}  // namespace
}  // namespace rotela
