/*
 * Turns code page 437 text and colour changes into UTF-8 and escape codes. write gathers its
 * output in one string, where putGlyph counts columns and breaks rows, and send then writes it
 * out. setColours also records the descriptor in coloured_fd, which the signal handler installed
 * by the constructor reads to reset the colours.
 */
#include "host/terminal_output.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "host/cp437.h"

namespace rotela {
namespace {

constexpr char kDefaultColours[] = "\x1b[0m";

// Set while the terminal shows colours of ours, so that a signal can put its
// own colours back before the program dies.
std::atomic<int> coloured_fd{-1};

// Makes only async-signal-safe calls. With the default action back in place, raising the signal
// again ends the program by that signal, as its parent expects to see.
void restoreOnSignal(int signal_number) {
  const int fd = coloured_fd.load();
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t put = ::write(fd, kDefaultColours, sizeof kDefaultColours - 1);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void installSignalRestore() {
  static const bool installed = [] {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      // signal returns the earlier handler: a signal ignored from the start, as under nohup, goes
      // back to being ignored.
      if (std::signal(signal_number, restoreOnSignal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

std::string colourCodes(int foreground, int background) {
  if (foreground == kLightGrey && background == kBlack) return kDefaultColours;
  // The PC palette orders blue, green, cyan, red...; the terminal's order
  // swaps blue and red, cyan and yellow.
  static constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  // Foreground 28 on background 1: base is 12, 28 adds the blink code 5, 90 + kAnsi[4] gives 91
  // and 40 + kAnsi[1] gives 44, so the codes are 0;5;91;44.
  const int base = foreground % 16;
  std::string codes = "\x1b[0;";
  if (foreground >= 16) codes += "5;";
  codes += std::to_string((base >= 8 ? 90 : 30) + kAnsi[base % 8]);
  codes += ';';
  codes += std::to_string(40 + kAnsi[background % 8]);
  codes += 'm';
  return codes;
}

TerminalOutput::TerminalOutput(int fd, int width) : fd_(fd), width_(width) { installSignalRestore(); }

TerminalOutput::~TerminalOutput() {
  if (foreground_ != kLightGrey || background_ != kBlack) setColours(kLightGrey, kBlack);
}

void TerminalOutput::send(const std::string& bytes) const {
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const ssize_t put = ::write(fd_, rest.data(), rest.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
}

void TerminalOutput::putGlyph(std::string& out, unsigned char code) {
  // A character past the last column goes to the start of the next row.
  if (column_ >= width_) {
    out += "\r\n";
    column_ = 0;
  }
  appendUtf8(out, glyphOf(code));
  ++column_;
}

void TerminalOutput::write(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    switch (code) {
      case 7:
        out += '\a';
        break;
      case 9:
        // At least one blank, then on to a multiple of 8 or the row's end: three blanks from
        // column 5, eight from column 8.
        do putGlyph(out, ' ');
        while (column_ % 8 != 0 && column_ < width_);
        break;
      case 10:
      case 13:
        out += "\r\n";
        column_ = 0;
        break;
      default:
        putGlyph(out, code);
    }
  }
  send(out);
}

void TerminalOutput::lineEnd() {
  send("\r\n");
  column_ = 0;
}

void TerminalOutput::setColours(int foreground, int background) {
  if (foreground == foreground_ && background == background_) return;
  foreground_ = foreground;
  background_ = background;
  // Stored before our colours are sent, so that a signal arriving just after them still finds the
  // descriptor.
  coloured_fd = (foreground == kLightGrey && background == kBlack) ? -1 : fd_;
  send(colourCodes(foreground, background));
}

}  // namespace rotela
