/*
 * Checks the exact bytes that console::Console sends when its output is redirected. The tests
 * print through a console on fds_[1] and compare what comes out of fds_[0]. Where the column
 * matters, each case builds a new console, so that it starts at column 0.
 */
#include "console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/redirected_output.h"
#include "support/redirected_console.h"

namespace rotela {
namespace {

using test::RedirectedConsole;

// A number has a space on each side, so " 53 " after the eight characters of "Error = " ends at
// column 12 and two spaces reach 14; " 5 " needs three.
TEST_F(RedirectedConsole, ReportLinePutsLineLabelAtColumnFourteen) {
  console::RedirectedOutput output(fds_[1]);
  console::Console console(output);
  console.printText("Error = ");
  console.printNumber(std::int16_t{53});
  console.nextZone();
  console.printText("@ Line = ");
  console.printNumberLine(std::int32_t{300});
  console.printText("Error = ");
  console.printNumber(std::int16_t{5});
  console.nextZone();
  console.printText("@ Line = ");
  console.printNumberLine(std::int32_t{16000});
  EXPECT_EQ(bytes(), "Error =  53   @ Line =  300 \r\nError =  5    @ Line =  16000 \r\n");
}

TEST_F(RedirectedConsole, ItemThatDoesNotFitStartsANewLine) {
  struct Case {
    int column;
    bool breaks;
  };
  // " 300 " takes five columns with its last space: 75 + 5 just fills the 80, and 76 + 5 does not
  // fit.
  for (const Case c : {Case{75, false}, Case{76, true}}) {
    SCOPED_TRACE(c.column);
    console::RedirectedOutput output(fds_[1]);
    console::Console console(output);
    console.printText(std::string(c.column, 'x'));
    console.printNumberLine(std::int32_t{300});
    const std::string expected =
        std::string(c.column, 'x') + (c.breaks ? "\r\n" : "") + " 300 \r\n";
    std::string got;
    char buffer[256];
    got.append(buffer, read(fds_[0], buffer, sizeof buffer));
    EXPECT_EQ(got, expected);
  }
}

TEST_F(RedirectedConsole, LongItemAndEmptyItemNeverBreakALine) {
  console_.printLine(std::string(120, 'a'));
  console_.printText("abc");
  // 3 + 78 is 81, so the break comes before this item. The 120 characters above start at column 0
  // and stay whole.
  console_.printText(std::string(78, 'b'));
  console_.printLine("");
  console_.printLine("");
  EXPECT_EQ(bytes(), std::string(120, 'a') + "\r\nabc\r\n" + std::string(78, 'b') + "\r\n\r\n");
}

TEST_F(RedirectedConsole, ZoneMovesAndTheLastZone) {
  struct Case {
    int column;
    std::string moves;
  };
  // Zones are 14 columns wide, and from 56 on a move starts a new line.
  for (const Case& c :
       {Case{0, std::string(14, ' ')}, Case{12, "  "}, Case{14, std::string(14, ' ')},
        Case{55, std::string(1, ' ')}, Case{56, "\r\n"}, Case{70, "\r\n"}}) {
    SCOPED_TRACE(c.column);
    console::RedirectedOutput output(fds_[1]);
    console::Console console(output);
    console.printText(std::string(c.column, 'x'));
    console.nextZone();
    std::string got;
    char buffer[256];
    got.append(buffer, read(fds_[0], buffer, sizeof buffer));
    EXPECT_EQ(got, std::string(c.column, 'x') + c.moves);
  }
}

TEST_F(RedirectedConsole, LineEndsInsideTextBecomeCrLf) {
  console_.printLine(std::string("a\nb\rc\x1a\x07", 7));
  EXPECT_EQ(bytes(), std::string("a\r\nb\r\nc\x1a\x07\r\n", 11));
}

}  // namespace
}  // namespace rotela
