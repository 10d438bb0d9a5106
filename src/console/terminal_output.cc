#include "console/terminal_output.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "console/terminal_guard.h"
#include "console/terminal_io.h"
#include "dos/cp437.h"
#include "dos/file_system.h"
#include "posix/io.h"
#include "posix/terminal.h"

namespace rotela::console {
namespace {

constexpr char kDefaultColours[] = "\x1b[0m";
// Saves the cursor around the reset of the scroll region, which would send it
// to the top left.
constexpr char kWholeScreen[] = "\0337\033[r\0338";  // ESC 7, ESC [ r, ESC 8
// Down one row, scrolling the region when the cursor stands on its last row.
constexpr char kIndex[] = "\033D";

// The PC's screen has 25 rows; a terminal as tall keeps its last one.
constexpr int kPcRows = 25;

std::string moveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

std::string moveToColumn(int column) { return "\x1b[" + std::to_string(column) + 'G'; }

posix::FileDescriptor openAnswers(int fd) {
  return posix::FileDescriptor(posix::openTerminalOf(fd));
}

}  // namespace

std::string colourCodes(int foreground, int background) {
  if (foreground == kLightGrey && background == kBlack) return kDefaultColours;
  // The PC palette orders blue, green, cyan, red...; the terminal's order
  // swaps blue and red, cyan and yellow.
  static constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  const int base = foreground % 16;
  std::string codes = "\x1b[0;";
  if (foreground >= 16) codes += "5;";
  codes += std::to_string((base >= 8 ? 90 : 30) + kAnsi[base % 8]);
  codes += ';';
  codes += std::to_string(40 + kAnsi[background % 8]);
  codes += 'm';
  return codes;
}

TerminalOutput::TerminalOutput(int fd) : fd_(fd), input_fd_(openAnswers(fd)) {
  if (const std::optional<TerminalSize> size = terminalSize(fd)) {
    columns_ = size->columns;
    width_ = size->columns < 80 ? 40 : 80;
    text_rows_ = size->rows >= kPcRows ? size->rows - 1 : 0;
  }
}

TerminalOutput::~TerminalOutput() {
  std::string out;
  if (!defaultColours()) out += kDefaultColours;
  if (region_) out += kWholeScreen;
  send(out);
  terminal_guard::setColoured(fd_, false);
  terminal_guard::setScrollRegion(fd_, false);
}

bool TerminalOutput::defaultColours() const {
  return foreground_ == kLightGrey && background_ == kBlack;
}

void TerminalOutput::send(std::string_view bytes) const { posix::writeQuietly(fd_, bytes); }

// Before output: after a stop (Ctrl-Z) the terminal was put back, so the
// colours and the region are made again; the cursor is asked for where needed.
void TerminalOutput::takeUp() {
  if (terminal_guard::takeContinued()) {
    region_ = false;
    cursor_known_ = false;
    if (!defaultColours()) send(colourCodes(foreground_, background_));
  }
  takeCursor();
}

void TerminalOutput::takeCursor() {
  if (cursor_known_) return;
  cursor_known_ = true;
  // A terminal that did not answer once is not asked again, so that it costs
  // the run one wait at most. Without an answer the column counts on (from 0
  // at the start: the shell has ended its line).
  if (!input_fd_.valid() || !answers_) return;
  CursorPosition at;
  switch (askCursorPosition(fd_, input_fd_.get(), clock_, kCursorAnswerTime, at)) {
    case CursorAnswer::unanswered: answers_ = false; return;
    case CursorAnswer::not_asked: return;
    case CursorAnswer::answered: break;
  }
  // A cursor behind a full row shows in the last column, where the row's last
  // character stands too; the count tells the two apart.
  if (!(at.column == columns_ && column_ >= columns_)) column_ = at.column - 1;
  std::string out;
  if (text_rows_ > 0 && !region_) {
    region_ = true;
    terminal_guard::setScrollRegion(fd_, true);
    out += "\x1b[1;" + std::to_string(text_rows_) + 'r';
    out += moveTo(at.row, at.column);
  }
  // Output that would start on the kept row starts one row up, the text rows
  // scrolled to make room.
  if (region_ && at.row > text_rows_) out += moveTo(text_rows_, at.column) + kIndex;
  send(out);
}

void TerminalOutput::putGlyph(std::string& out, unsigned char code) {
  // A character past the last column goes to the start of the next row.
  if (column_ >= width_) {
    out += "\r\n";
    column_ = 0;
  }
  dos::appendUtf8(out, dos::glyphOf(code));
  ++column_;
}

void TerminalOutput::putControl(std::string& out, unsigned char code) {
  switch (code) {
    case 7: out += '\a'; break;
    case 9:
      do putGlyph(out, ' ');
      while (column_ % 8 != 0 && column_ < width_);
      break;
    case 10:
    case 13:
      out += "\r\n";
      column_ = 0;
      break;
    case 11:
      out += "\x1b[H";
      column_ = 0;
      break;
    case 12:
      // The text rows only: a kept last row stays as it is.
      out += region_ ? moveTo(text_rows_, 1) + "\x1b[2K\x1b[1J\x1b[H" : "\x1b[H\x1b[2J";
      column_ = 0;
      break;
    case 28:
      if (column_ < width_ - 1) out += moveToColumn(++column_ + 1);
      break;
    case 29:
      if (column_ > 0) {
        column_ = std::min(column_, width_) - 1;
        out += moveToColumn(column_ + 1);
      }
      break;
    case 30: out += "\x1b[A"; break;
    case 31: out += "\x1b[B"; break;
    default: putGlyph(out, code);
  }
}

void TerminalOutput::write(std::string_view text) {
  takeUp();
  std::string out;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31)) {
      putControl(out, code);
    } else {
      putGlyph(out, code);
    }
  }
  send(out);
}

void TerminalOutput::lineEnd() {
  takeUp();
  send("\r\n");
  column_ = 0;
}

void TerminalOutput::setColours(int foreground, int background) {
  if (foreground == foreground_ && background == background_) return;
  foreground_ = foreground;
  background_ = background;
  // The guard knows of colours of ours for as long as the screen may show them.
  if (!defaultColours()) terminal_guard::setColoured(fd_, true);
  send(colourCodes(foreground, background));
  if (defaultColours()) terminal_guard::setColoured(fd_, false);
}

}  // namespace rotela::console
