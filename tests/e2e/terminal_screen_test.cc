// The console and the alert on a real terminal: tmux plays it, 25 rows high,
// and its screen is read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "support/test_support.h"
#include "support/tmux_window.h"

namespace rotela {
namespace {

using test::TempDir;
using test::TmuxWindow;

constexpr int kRows = 25;

// What a script run in the window records: "status", "ms", "modes", "cursor", "key".
using Result = std::map<std::string, std::string>;

// A script that leaves "sh$ " on the last row with the cursor behind it, as a
// shell's prompt on a full screen, runs `command`, and records in "result" its
// exit status, its time and whether the terminal's modes are as they were;
// then `after`.
std::string writeScript(const TempDir& dir, const std::string& command, const std::string& after) {
  const std::string path = dir / "script.sh";
  test::writeFile(path,
                  "cd '" + dir.path() + "'\n" +
                      "printf '\\033[2J\\033[25;1Hsh$ '\n"
                      "modes=$(stty -g)\n"
                      "start=$(date +%s%N)\n" +
                      command + "\nstatus=$?\nend=$(date +%s%N)\n" +
                      "{ echo \"status $status\"; echo \"ms $(( (end - start) / 1000000 ))\"\n"
                      "  [ \"$modes\" = \"$(stty -g)\" ] && echo 'modes kept'; } > result.part\n" +
                      after + "\nexec sleep 60\n");
  return path;
}

// Asks the terminal where the cursor is (echo off first, or a quick answer
// would show), records it and lets the test read the screen; a key then
// prints 30 lines and "end", which show whether the whole screen scrolls again.
const std::string kReadScreenThenScroll =
    "stty -echo; printf '\\033[6n'; IFS= read -rsd R -t 5 at; stty \"$modes\"\n"
    "echo \"cursor ${at#*[}\" >> result.part\n"
    "mv result.part result\n"
    "IFS= read -rsn1 -t 20 key\n"
    "seq 1 30; printf end";

Result waitForResult(const TempDir& dir) {
  Result result;
  if (!test::waitUntil([&] { return test::exists(dir / "result"); })) return result;
  std::stringstream lines(test::readFile(dir / "result").value_or(""));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t blank = line.find(' ');
    result[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return result;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

std::string counting(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

std::vector<std::string> chunks(const std::string& text, int width) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(width)) {
    out.push_back(text.substr(at, static_cast<std::size_t>(width)));
  }
  return out;
}

const std::string kFrame = [] {
  std::string frame;
  for (int i = 0; i < 33; ++i) frame += "═";
  return frame;
}();
const std::vector<std::string> kBanner = {
    " ╔" + kFrame + "╗",
    " ║ Rotela  Ver 3.1  Logo rotator   ║",
    " ║       for Windows 3.1           ║",
    " ╚" + kFrame + "╝",
};

std::string text(const std::vector<test::Cell>& row) {
  std::string out;
  for (const test::Cell& cell : row) out += cell.glyph;
  return out;
}

// The whole screen scrolls again once the program is over: the last row,
// which it kept out of its text, takes the last line.
void expectWholeScreenScrolls(const TmuxWindow& window) {
  window.sendKeys("x");
  EXPECT_TRUE(test::waitUntil([&] {
    return window.rows().size() == kRows && window.rows()[24] == "end";
  })) << testing::PrintToString(window.rows());
  const std::vector<std::vector<test::Cell>> cells = window.cells();
  ASSERT_EQ(cells.size(), kRows);
  EXPECT_EQ(text(cells[23]), "30");
  for (const test::Cell& cell : cells[24])
    EXPECT_EQ(cell.foreground + cell.background, 0) << cell.glyph;
}

TEST(TerminalScreen, BannerWrapsAndTheKeptLastRow) {
  struct Case {
    int terminal_columns;
    int console_width;
  };
  for (const Case c : {Case{80, 80}, Case{60, 40}}) {
    SCOPED_TRACE(c.terminal_columns);
    TempDir dir;
    TmuxWindow window(c.terminal_columns, kRows,
                      writeScript(dir, quoted(test::binaryDir() + "/screen_probe") + " layout",
                                  kReadScreenThenScroll));
    Result result = waitForResult(dir);
    EXPECT_EQ(result["status"], "0");
    EXPECT_EQ(result.count("modes"), 1u);
    // "tail" ends the probe's output, on the last of the text rows.
    EXPECT_EQ(result["cursor"], "24;5");

    // The output began in the prompt's column one row up, the rows above
    // scrolled; the last row kept the prompt throughout. A 120-character item
    // runs on to the next row; a row filled to the last column and a line end
    // leave no empty row.
    std::vector<std::string> lines = {"    probe"};
    lines.insert(lines.end(), kBanner.begin(), kBanner.end());
    lines.push_back("");  // where the cursor stood when "a command" moved it to the last row
    lines.push_back("  moved");
    for (const std::string& part : chunks(counting(120), c.console_width)) lines.push_back(part);
    for (const std::string& part : chunks(std::string(80, 'B'), c.console_width))
      lines.push_back(part);
    lines.push_back("tail");
    std::vector<std::string> expected(kRows - 1 - lines.size(), "");
    expected.insert(expected.end(), lines.begin(), lines.end());
    expected.push_back("sh$");
    EXPECT_EQ(window.rows(), expected);

    // The banner in bright white on black, everything else in the terminal's own colours.
    const std::vector<std::vector<test::Cell>> cells = window.cells();
    ASSERT_EQ(cells.size(), kRows);
    const std::size_t banner_row = kRows - 1 - lines.size() + 1;
    for (std::size_t row = 0; row < cells.size(); ++row) {
      const bool in_banner = row >= banner_row && row < banner_row + kBanner.size();
      for (const test::Cell& cell : cells[row]) {
        SCOPED_TRACE(testing::Message() << "row " << row + 1 << " " << cell.glyph);
        EXPECT_EQ(cell.foreground, in_banner ? 97 : 0);
        EXPECT_EQ(cell.background, in_banner ? 40 : 0);
      }
    }
    expectWholeScreenScrolls(window);
  }
}

// A drive on which the listing finds no logo: the empty-archive message then
// prints the logo directory as it was given.
void emptyArchiveDrive(const TempDir& dir) {
  test::writeFile(dir / "WINDOWS/SYSTEM/WIN.CNF", "cnf");
  test::writeFile(dir / "WINDOWS/WIN.COM", "com");
  test::writeFile(dir / "WINDOWS/WINCOM.SAV", "com");
  test::writeFile(dir / "comspec", "#!/bin/sh\n: > TEMP.\\$\\$\\$\n");
  chmod((dir / "comspec").c_str(), 0755);
}

TEST(TerminalScreen, TabBellAndFormFeedInTheLogoDirectory) {
  TempDir dir;
  emptyArchiveDrive(dir);
  TmuxWindow window(
      80, kRows,
      writeScript(dir,
                  "COMSPEC=" + quoted(dir / "comspec") +
                      " ROTELA_SOUND=none ROTELA_TEST_CLOCK=instant " +
                      quoted(test::binaryDir() + "/rotela") + " $'\\fone\\ttwo\\athree'",
                  kReadScreenThenScroll));
  Result result = waitForResult(dir);
  EXPECT_EQ(result["status"], "0");
  EXPECT_EQ(result.count("modes"), 1u);
  // The form feed cleared the text rows (the banner and the message so far)
  // and went to the top left; the tab went on to column 8; the bell rang and
  // took no room. The last row was not cleared.
  std::vector<std::string> expected(kRows, "");
  expected[0] = "ONE     TWOTHREE\\";
  expected[24] = "sh$";
  EXPECT_EQ(window.rows(), expected);
  EXPECT_EQ(result["cursor"], "2;1");
  EXPECT_EQ(window.format("#{window_bell_flag}"), "1");
}

TEST(TerminalScreen, KeyInTheFirstPauseStartsTheSecondCycleAndStaysForTheShell) {
  // The key must reach the terminal within the first pause, about a second
  // long; on a loaded machine the test itself may be too slow to send it in
  // time, which the tones show (the second cycle then starts 1.1 s after the
  // first). Such a try says nothing, so it is made again, up to three times.
  for (int attempt = 1;; ++attempt) {
    TempDir dir;
    const std::string tones = dir / "tones";
    TmuxWindow window(80, kRows,
                      writeScript(dir,
                                  "ROTELA_TEST_CLOCK=host ROTELA_SOUND=log:" + quoted(tones) + " " +
                                      quoted(test::binaryDir() + "/rotela"),
                                  "IFS= read -rsn1 -t 5 key; echo \"key [$key]\" >> result.part\n"
                                  "mv result.part result"));
    // The first pause has begun once the 100 Hz tone is logged and the
    // terminal stops editing lines.
    ASSERT_TRUE(test::waitUntil([&] {
      const std::string log = test::readFile(tones).value_or("");
      return std::count(log.begin(), log.end(), '\n') >= 2 && window.lineEditingOff();
    }));
    window.sendKeys("q");
    Result result = waitForResult(dir);
    std::stringstream log(test::readFile(tones).value_or(""));
    std::vector<double> starts;
    for (double start, tone_hz, length; log >> start >> tone_hz >> length;) starts.push_back(start);
    ASSERT_EQ(starts.size(), 4u);
    // Without the key the second cycle would start 20 ticks (1.1 s) after the first.
    const bool in_time = starts[2] - starts[0] < 0.8;
    if (!in_time && attempt < 3) continue;
    EXPECT_TRUE(in_time) << "the second cycle began " << starts[2] - starts[0]
                         << " s after the first";
    EXPECT_EQ(result["status"], "0");
    EXPECT_EQ(result["key"], "[q]");
    EXPECT_EQ(result.count("modes"), 1u);
    // The whole alert took about 1.5 s instead of 2.2 s.
    EXPECT_LT(std::stoi(result["ms"]), 2000);
    // The key was not echoed while the pause watched for it. (The note on
    // standard error names the drive's temporary folder, which may hold a q.)
    for (const std::string& row : window.rows()) {
      if (row.starts_with("rotela: ")) continue;
      EXPECT_EQ(row.find('q'), std::string::npos) << row;
    }
    break;
  }
}

// Waits for screen_probe's pause, whose process id the script wrote into
// "pid": "waiting" shown and line editing off. Gives the id, or 0.
pid_t pausedProbe(const TmuxWindow& window, const TempDir& dir) {
  const bool paused = test::waitUntil([&] {
    const std::vector<std::string> rows = window.rows();
    return test::exists(dir / "pid") && rows.size() == kRows && rows[23] == "    waiting" &&
           window.lineEditingOff();
  });
  return paused ? std::stoi(test::readFile(dir / "pid").value_or("0")) : 0;
}

TEST(TerminalScreen, SignalInAPausePutsTheTerminalBack) {
  TempDir dir;
  TmuxWindow window(
      80, kRows,
      writeScript(dir,
                  quoted(test::binaryDir() + "/screen_probe") + " pause & echo $! > pid; wait $!",
                  kReadScreenThenScroll));
  // In the pause: bright white on the screen, the text rows as scroll
  // region, line editing and echo off. ("waiting" shows first: the question
  // for the cursor before it changes the modes too.)
  const pid_t pid = pausedProbe(window, dir);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  Result result = waitForResult(dir);
  EXPECT_EQ(result["status"], std::to_string(128 + SIGTERM));
  EXPECT_EQ(result.count("modes"), 1u);
  const std::vector<std::vector<test::Cell>> cells = window.cells();
  ASSERT_EQ(cells.size(), kRows);
  EXPECT_EQ(text(cells[23]), "    waiting");
  EXPECT_EQ(cells[23].back().foreground, 97);
  expectWholeScreenScrolls(window);
}

// Ctrl-Z in a pause: while the program is stopped the terminal is the shell's
// (its modes as they were), and once it goes on in the foreground the pause
// has its modes again. The script plays an interactive shell's job control.
TEST(TerminalScreen, StopInAPauseGivesTheTerminalBackUntilItGoesOn) {
  TempDir dir;
  TmuxWindow window(
      80, kRows,
      writeScript(dir,
                  "set -m\nsh -c 'echo $$ > pid; exec \"$0\" pause' " +
                      quoted(test::binaryDir() + "/screen_probe") +
                      "\n"
                      "{ echo \"stop $?\"; [ \"$modes\" = \"$(stty -g)\" ] && echo 'modes kept'; }"
                      " > stopped.part; mv stopped.part stopped\nfg",
                  "mv result.part result"));
  const pid_t pid = pausedProbe(window, dir);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(test::waitUntil([&] { return test::exists(dir / "stopped"); }));
  const std::string stopped = test::readFile(dir / "stopped").value_or("");
  EXPECT_EQ(stopped, "stop " + std::to_string(128 + SIGTSTP) + "\nmodes kept\n");
  EXPECT_TRUE(test::waitUntil([&] { return window.lineEditingOff(); }));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  Result result = waitForResult(dir);
  EXPECT_EQ(result["status"], std::to_string(128 + SIGTERM));
  EXPECT_EQ(result.count("modes"), 1u);
}

}  // namespace
}  // namespace rotela
