// The terminal's input seen through a pseudo-terminal that the test plays the
// other end of: the key watch of the alert's pauses and the cursor question.
#include "console/terminal_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "console/terminal_keys.h"
#include "console/terminal_output.h"
#include "posix/system_calls.h"

namespace rotela {
namespace {

TEST(CursorReport, FoundAmongKeysAndHalfReports) {
  struct Case {
    std::string bytes;
    std::optional<console::CursorPosition> position;
    std::size_t start;
  };
  const Case cases[] = {
      {"\x1b[12;5R", console::CursorPosition{12, 5}, 0},
      {"ab\x1b[3;80R", console::CursorPosition{3, 80}, 2},    // keys typed before it
      {"\x1b[A\x1b[7;1R", console::CursorPosition{7, 1}, 3},  // an arrow key before it
      {"\x1b\x1b[2;2R", console::CursorPosition{2, 2}, 1},    // the escape key alone
      {"\x1b[12;", std::nullopt, 0},                          // more to come
      {"x\x1b", std::nullopt, 1},                             // more to come
      {"abc", std::nullopt, 3},
      {"\x1b[12R", std::nullopt, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const console::CursorReport report = console::findCursorReport(c.bytes);
    EXPECT_EQ(report.position, c.position);
    EXPECT_EQ(report.start, c.start);
  }
}

// A pseudo-terminal: the program's side (`terminal`) and the side of the
// terminal emulator (`screen`), where keys are typed and output arrives.
class PseudoTerminal : public testing::Test {
 protected:
  PseudoTerminal() {
    screen = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(screen, 0);
    EXPECT_EQ(grantpt(screen), 0);
    EXPECT_EQ(unlockpt(screen), 0);
    terminal = ::open(ptsname(screen), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    EXPECT_EQ(tcgetattr(terminal, &modes_before), 0);
  }
  ~PseudoTerminal() override {
    ::close(terminal);
    ::close(screen);
  }
  void type(std::string_view keys) const {
    ASSERT_EQ(::write(screen, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Keys typed while the terminal echoes: once the echo is back they wait in
  // the terminal's input.
  void typeAhead(std::string_view keys) const {
    type(keys);
    EXPECT_EQ(readWithin(screen, 1000), keys);
  }
  // What arrives within `wait` at one end.
  static std::string readWithin(int fd, int wait_ms) {
    std::string got;
    for (pollfd watch{fd, POLLIN, 0}; ::poll(&watch, 1, wait_ms) > 0 && (watch.revents & POLLIN);) {
      char buffer[256];
      const ssize_t size = ::read(fd, buffer, sizeof buffer);
      if (size <= 0) break;
      got.append(buffer, static_cast<std::size_t>(size));
      wait_ms = 20;
    }
    return got;
  }
  void expectModesAsBefore() const {
    termios now{};
    ASSERT_EQ(tcgetattr(terminal, &now), 0);
    EXPECT_EQ(now.c_lflag, modes_before.c_lflag);
    EXPECT_EQ(now.c_cc[VMIN], modes_before.c_cc[VMIN]);
  }

  int screen = -1;
  int terminal = -1;
  termios modes_before{};
  console::PosixClock clock;
};

TEST_F(PseudoTerminal, KeyTypedInThePauseEndsItAndStaysUnread) {
  console::TerminalKeyWatch keys(terminal);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    type("k");
  });
  const console::Duration deadline = clock.now() + std::chrono::seconds(10);
  EXPECT_TRUE(keys.waitForKey(clock, deadline));
  typist.join();
  EXPECT_LT(clock.now(), deadline);
  expectModesAsBefore();
  EXPECT_EQ(readWithin(screen, 50), "");  // not echoed
  EXPECT_EQ(readWithin(terminal, 1000), "k");
}

TEST_F(PseudoTerminal, KeysAlreadyWaitingDoNotEndThePause) {
  typeAhead("ab");
  console::TerminalKeyWatch keys(terminal);
  const console::Duration deadline = clock.now() + std::chrono::milliseconds(100);
  EXPECT_FALSE(keys.waitForKey(clock, deadline));
  EXPECT_GE(clock.now(), deadline);
  expectModesAsBefore();
  EXPECT_EQ(readWithin(terminal, 1000), "ab");
}

TEST_F(PseudoTerminal, CursorQuestionAnsweredLeavesTypedKeysAlone) {
  // A key typed right behind the answer, in the same write: had it come later,
  // the terminal would be editing lines again and hold it back from a read.
  std::thread emulator([&] {
    if (readWithin(screen, 2000) == "\x1b[6n") type("\x1b[7;12Rz");
  });
  console::CursorPosition at;
  EXPECT_EQ(console::askCursorPosition(terminal, terminal, clock, std::chrono::seconds(5), at),
            console::CursorAnswer::answered);
  emulator.join();
  EXPECT_EQ(at, (console::CursorPosition{7, 12}));
  expectModesAsBefore();
  EXPECT_EQ(readWithin(terminal, 1000), "z");
}

TEST_F(PseudoTerminal, CursorIsNotAskedForPastWaitingKeys) {
  typeAhead("q");
  console::CursorPosition at;
  EXPECT_EQ(console::askCursorPosition(terminal, terminal, clock, std::chrono::seconds(5), at),
            console::CursorAnswer::not_asked);
  EXPECT_EQ(readWithin(screen, 50), "");
  EXPECT_EQ(readWithin(terminal, 1000), "q");
}

// A terminal call that fails: the question is not asked when the modes cannot
// be read or changed, and a wait that fails ends it unanswered; either way the
// modes are as they were.
TEST_F(PseudoTerminal, FailedTerminalCallsLeaveTheModesAsTheyWere) {
  const posix::SystemCalls saved = posix::systemCalls();
  struct Case {
    const char* call;
    void (*fail)(posix::SystemCalls&);
    console::CursorAnswer answer;
    const char* asked;
  };
  const Case cases[] = {
      {"tcgetattr",
       [](posix::SystemCalls& calls) {
         calls.tcgetattr = [](int, termios*) { return errno = EIO, -1; };
       },
       console::CursorAnswer::not_asked, ""},
      {"tcsetattr",
       [](posix::SystemCalls& calls) {
         calls.tcsetattr = [](int, int, const termios*) { return errno = EIO, -1; };
       },
       console::CursorAnswer::not_asked, ""},
      {"poll",
       [](posix::SystemCalls& calls) {
         calls.poll = [](pollfd*, nfds_t, int) { return errno = EIO, -1; };
       },
       console::CursorAnswer::unanswered, "\x1b[6n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    c.fail(posix::systemCalls());
    console::CursorPosition at;
    const console::CursorAnswer answer =
        console::askCursorPosition(terminal, terminal, clock, std::chrono::seconds(5), at);
    posix::systemCalls() = saved;
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(readWithin(screen, 50), c.asked);
    expectModesAsBefore();
  }
}

TEST_F(PseudoTerminal, TerminalThatDoesNotAnswerIsAskedOnce) {
  {
    console::TerminalOutput output(terminal);
    output.write("a");
    output.resync();
    output.write("b");
    EXPECT_EQ(output.column(), 2);  // counted on from 0
  }
  expectModesAsBefore();
  const std::string shown = readWithin(screen, 200);
  EXPECT_EQ(shown, "\x1b[6nab");
}

}  // namespace
}  // namespace rotela
