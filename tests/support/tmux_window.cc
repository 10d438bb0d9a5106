/*
 * Gives tests a real terminal screen by starting a tmux server on a socket of its own and running
 * the tmux client, through runProcess, for each command to it. The constructor chooses the socket
 * name that later commands pass along, then asks for the socket's path while the server is there
 * to answer, because the destructor needs it after the kill. Captures are split by lines, and
 * parseColouredRows makes cells of them while applyColours keeps track of the colours in force.
 * The screen changes in its own time, so waitUntil is there for polling it.
 */
#include "support/tmux_window.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

namespace rotela::test {
namespace {

// runProcess starts a program by its path and does not search PATH, so the search is done here;
// the first match in the order of PATH wins.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error(name + " is not installed (scripts/install-deps.sh installs it)");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  // An empty line stays as an empty row, which keeps row numbers in step with the screen; the
  // newline at the end adds no extra row.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The colour of one of the 256 of xterm: the 16 of the VGA, a 6x6x6 cube, 24 greys.
int rgbOf256(int index) {
  static const int kVga[16] = {0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa,
                               0x00aaaa, 0xaaaaaa, 0x555555, 0xff5555, 0x55ff55, 0xffff55,
                               0x5555ff, 0xff55ff, 0x55ffff, 0xffffff};
  // An index out of range gives -1, which in a Cell stands for the terminal's own colour.
  if (index < 0 || index > 255) return -1;
  if (index < 16) return kVga[index];
  // Greys climb in steps of 10 from 8: index 244 gives 8 + 10 * 12 = 128, which is 0x808080.
  if (index >= 232) return 0x010101 * (8 + 10 * (index - 232));
  const int level[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  // The cube index is a number in base 6 with red as its highest digit. Index 208 leaves 192, with
  // the digits 5, 2 and 0: levels 255, 135 and 0, so 0xFF8700.
  return level[cube / 36] << 16 | level[cube / 6 % 6] << 8 | level[cube % 6];
}

// Applies one SGR sequence's parameters to the colours in force.
void applyColours(const std::string& parameters, Cell& colours) {
  std::vector<int> codes;
  std::stringstream in(parameters);
  for (std::string code; std::getline(in, code, ';');)
    codes.push_back(code.empty() ? 0 : std::stoi(code));
  // A sequence without parameters is a reset, just like a single 0.
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    // Codes without a branch here, such as 1 for bold, change nothing.
    if (code == 0) {
      colours.foreground = colours.background = 0;
      colours.foreground_rgb = colours.background_rgb = -1;
      colours.reverse = false;
    } else if (code == 7 || code == 27) {
      colours.reverse = code == 7;
    } else if (code == 39) {
      colours.foreground = 0;
      colours.foreground_rgb = -1;
    } else if (code == 49) {
      colours.background = 0;
      colours.background_rgb = -1;
    } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
      colours.foreground = code;
      // The last digit is the colour and the bright codes lie 8 higher in the palette: 34 gives
      // entry 4, 94 gives entry 12.
      colours.foreground_rgb = rgbOf256(code % 10 + (code >= 90 ? 8 : 0));
    } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
      colours.background = code;
      colours.background_rgb = rgbOf256(code % 10 + (code >= 100 ? 8 : 0));
    } else if (code == 38 || code == 48) {
      // 256 colours or RGB: not the console's.
      int rgb = -1;
      // The parameters of the colour are stepped over as well; read as codes of their own, a 0
      // among them would reset everything. If they are incomplete, the rest of the sequence is
      // dropped. The code becomes -1 to tell such a colour from the 16 and from the terminal's
      // own.
      if (i + 2 < codes.size() && codes[i + 1] == 5) {
        rgb = rgbOf256(codes[i + 2]);
        i += 2;
      } else if (i + 4 < codes.size() && codes[i + 1] == 2) {
        rgb = codes[i + 2] << 16 | codes[i + 3] << 8 | codes[i + 4];
        i += 4;
      } else {
        i = codes.size();
      }
      (code == 38 ? colours.foreground : colours.background) = -1;
      (code == 38 ? colours.foreground_rgb : colours.background_rgb) = rgb;
    }
  }
}

}  // namespace

TmuxWindow::TmuxWindow(int columns, int rows, const std::string& script) {
  // The process number keeps test programs running side by side apart, the counter the windows
  // within one program.
  static std::atomic<int> count{0};
  socket_ = "rotela-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
  // The session starts detached because runProcess gives the client files as its standard streams
  // and no terminal. tmux hands the command string to a shell, so special characters in `script`
  // need quoting by the caller.
  tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
        onPath("bash") + " " + script});
  socket_path_ = format("#{socket_path}");
}

TmuxWindow::~TmuxWindow() {
  try {
    tmux({"kill-server"});
  } catch (...) {
  }
  // The server leaves its socket behind.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

std::string TmuxWindow::tmux(const std::vector<std::string>& args) const {
  static const std::string program = onPath("tmux");
  // The socket name selects this window's own server, and the empty configuration file keeps the
  // user's settings out. TMUX is blanked below in case the tests run inside tmux themselves.
  std::vector<std::string> argv = {program, "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {".", {{"TMUX", ""}}, ""}).output;
}

std::vector<std::string> TmuxWindow::rows() const { return lines(tmux({"capture-pane", "-p"})); }

std::vector<std::vector<Cell>> TmuxWindow::cells(bool keep_trailing_blanks) const {
  if (keep_trailing_blanks) return parseColouredRows(tmux({"capture-pane", "-p", "-e", "-N"}));
  return parseColouredRows(tmux({"capture-pane", "-p", "-e"}));
}

void TmuxWindow::sendKeys(const std::string& keys) const { tmux({"send-keys", keys}); }

std::string TmuxWindow::format(const std::string& format) const {
  std::string value = tmux({"display-message", "-p", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The mode belongs to the terminal device, so a descriptor opened here sees what the program in
// the window has set. O_NOCTTY keeps the device from becoming this process's controlling terminal.
// A terminal that cannot be opened counts as having line editing on.
bool TmuxWindow::lineEditingOff() const {
  const int fd =
      ::open(format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios modes{};
  const bool off = ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ICANON) == 0;
  ::close(fd);
  return off;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once even with a limit of
  // zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::vector<Cell>> parseColouredRows(const std::string& capture) {
  std::vector<std::vector<Cell>> rows;
  Cell colours;  // they carry on from one row to the next
  for (const std::string& line : lines(capture)) {
    std::vector<Cell>& row = rows.emplace_back();
    for (std::size_t at = 0; at < line.size();) {
      if (line[at] == '\x1b' && at + 1 < line.size() && line[at + 1] == '[') {
        const std::size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", at + 2);
        if (end == std::string::npos) break;
        // Other control sequences are skipped without making a cell.
        if (line[end] == 'm') applyColours(line.substr(at + 2, end - at - 2), colours);
        at = end + 1;
        continue;
      }
      const auto lead = static_cast<unsigned char>(line[at]);
      // The lead byte tells the length in UTF-8: 0xE2 starts a glyph of three bytes. One glyph
      // makes one cell, so an index into the row is a screen column as long as the glyphs are one
      // column wide.
      const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      Cell cell = colours;
      cell.glyph = line.substr(at, size);
      row.push_back(cell);
      at += size;
    }
  }
  return rows;
}

}  // namespace rotela::test
