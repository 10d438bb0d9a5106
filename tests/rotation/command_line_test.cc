/*
 * Checks how the text behind a program's name yields a quiet flag and a logo directory. The text
 * passes through three steps in order: it is read up to its end mark, a leading {*} is split off
 * as the quiet sign, and the rest is made into a directory that ends in a backslash.
 */
#include "rotation/command_line.h"

#include <gtest/gtest.h>

#include "dos/dos_error.h"

namespace rotela {
namespace {

struct CommandLineCase {
  std::string tail;
  bool quiet;
  std::string logo_dir;  // after normalisation
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, GivesQuietAndLogoDir) {
  const rotation::CommandLine line =
      rotation::splitQuietPrefix(rotation::readCommandText(GetParam().tail));
  EXPECT_EQ(line.quiet, GetParam().quiet);
  EXPECT_EQ(rotation::normaliseLogoDir(line.logo_dir), GetParam().logo_dir);
}

// Empty text gives the default directory in lower case, while a given one is upper-cased. A
// backslash goes in front unless one is there or a drive is named, so c:logos stays relative to
// the drive's current directory. {*} counts only at the front.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    testing::Values(
        CommandLineCase{"", false, "\\windows\\rle\\"},
        CommandLineCase{"{*}", true, "\\windows\\rle\\"},
        CommandLineCase{"{*}   ", true, "\\windows\\rle\\"},
        CommandLineCase{"{*}d:\\logos", true, "D:\\LOGOS\\"},
        CommandLineCase{"   {*}   logos   ", true, "\\LOGOS\\"},
        CommandLineCase{"logos", false, "\\LOGOS\\"}, CommandLineCase{"c:", false, "C:\\"},
        CommandLineCase{"c:logos", false, "C:LOGOS\\"},
        CommandLineCase{"\\logos\\", false, "\\LOGOS\\"}, CommandLineCase{"\\", false, "\\"},
        CommandLineCase{"x {*}", false, "\\X {*}\\"}, CommandLineCase{"a", false, "\\A\\"},
        // A tab is not a blank: it stays and gets the backslash in front.
        CommandLineCase{"\tlogos", false, "\\\tLOGOS\\"},
        // Only a to z change case; the text ends at a CR.
        CommandLineCase{"\x84logos\rrest", false, "\\\x84LOGOS\\"},
        CommandLineCase{std::string("ab\0cd", 5), false, "\\AB\\"},
        CommandLineCase{"{*", false, "\\{*\\"}));

TEST(CommandTextTest, TextTooLongToHoldRaisesIllegalFunctionCall) {
  try {
    (void)rotation::readCommandText(std::string(32768, 'a'));
    FAIL() << "no failure raised";
  } catch (const dos::Failure& failure) {
    EXPECT_EQ(failure.code(), dos::ErrorCode::illegal_function_call);
  }
  // 32767 characters are still accepted. FAIL returns from the test, so this line runs only when
  // 32768 has raised.
  EXPECT_EQ(rotation::readCommandText(std::string(32767, 'a')).size(), 32767u);
}

}  // namespace
}  // namespace rotela
