// Drawing a picture in the terminal, with libchafa: sixel, kitty or iTerm2
// graphics where the terminal has them, else Unicode blocks in as many colours
// as it offers. What a terminal offers comes from chafa's terminal database.
#pragma once

#include <string>
#include <vector>

#include "logo/image.h"

namespace rotela::logo {

enum class TerminalGraphics { symbols, sixels, kitty, iterm2 };
/// indexed_16_8: 16 colours for the text, 8 behind it (the Linux console).
enum class TerminalColours { truecolor, indexed_240, indexed_16, indexed_16_8, indexed_8, none };

struct TerminalMode {
  TerminalGraphics graphics = TerminalGraphics::symbols;
  TerminalColours colours = TerminalColours::none;
  friend bool operator==(const TerminalMode&, const TerminalMode&) = default;
};

/// What the terminal that `environment` ("NAME=VALUE" entries: TERM, COLORTERM,
/// KITTY_WINDOW_ID, ...) describes offers: its richest graphics and colours.
[[nodiscard]] TerminalMode terminalMode(const std::vector<std::string>& environment);

/// The terminal's size in cells, and a cell's size in pixels when it tells.
struct TerminalBox {
  int columns = 80;
  int rows = 24;
  int cell_width_px = 0;
  int cell_height_px = 0;
};

/// The text that draws `picture` in at most the box's cells on the terminal
/// that `environment` describes, in its terminalMode().
[[nodiscard]] std::string terminalDrawing(const RgbImage& picture, const TerminalBox& box,
                                          const std::vector<std::string>& environment);

}  // namespace rotela::logo
