// rotela-logo show on terminals of every kind: what each offers, as chafa's
// terminal database tells it, and the picture drawn in a real one (tmux).
#include <gtest/gtest.h>

#include <array>

#include "logo/bmp.h"
#include "logo/palette.h"
#include "logo/terminal_drawing.h"
#include "support/test_support.h"
#include "support/tmux_window.h"

namespace rotela::test {
namespace {

using logo::TerminalColours;
using logo::TerminalGraphics;
using logo::TerminalMode;

// Checks the way from a terminal's environment to the picture on its screen. The first two tests
// call the library directly, one for the mode it picks and one for the escape sequences it writes.
// The last runs the program in tmux and reads the cells back: quadrantLogo() makes a picture with
// one colour in each quarter, and nearestOf() tells which of them a cell shows. Both number the
// quarters alike, so kQuadrantRgb and the indexes in quadrantLogo() must keep the same order.
TEST(TerminalMode, IsTheRichestThatTheTerminalOffers) {
  const struct {
    std::vector<std::string> environment;
    TerminalMode mode;
  } kCases[] = {
      {{"TERM=xterm-256color"}, {TerminalGraphics::symbols, TerminalColours::truecolor}},
      {{"TERM=xterm", "COLORTERM=truecolor"},
       {TerminalGraphics::symbols, TerminalColours::truecolor}},
      {{"TERM=tmux-256color"}, {TerminalGraphics::symbols, TerminalColours::indexed_240}},
      {{"TERM=xterm"}, {TerminalGraphics::symbols, TerminalColours::indexed_240}},
      {{"TERM=linux"}, {TerminalGraphics::symbols, TerminalColours::indexed_16_8}},
      {{"TERM=xterm-kitty"}, {TerminalGraphics::kitty, TerminalColours::truecolor}},
      {{"TERM=foot"}, {TerminalGraphics::sixels, TerminalColours::indexed_240}},
      {{"TERM=mlterm"}, {TerminalGraphics::sixels, TerminalColours::indexed_240}},
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"},
       {TerminalGraphics::iterm2, TerminalColours::truecolor}},
      {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"},
       {TerminalGraphics::sixels, TerminalColours::truecolor}},
  };
  for (const auto& row : kCases) {
    // The last entry names the row, as it is the one that sets apart rows with the same TERM. A
    // row therefore needs at least one entry.
    SCOPED_TRACE(row.environment.back());
    const TerminalMode mode = logo::terminalMode(row.environment);
    EXPECT_EQ(mode.graphics, row.mode.graphics);
    EXPECT_EQ(mode.colours, row.mode.colours);
  }
}

TEST(TerminalMode, GraphicsAreDrawnInTheTerminalsOwnProtocol) {
  logo::RgbImage picture(64, 48);
  for (std::size_t i = 0; i < picture.rgb.size(); i += 3) picture.rgb[i] = 255;  // red
  const logo::TerminalBox box{80, 24, 10, 20};
  const struct {
    std::vector<std::string> environment;
    std::string starts;  // the sequence that begins the picture, or its colour
  } kCases[] = {
      {{"TERM=xterm-kitty"}, "\x1b_G"},
      {{"TERM=foot"}, "\x1bP"},
      {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, "\x1b]1337;File="},
      {{"TERM=xterm-256color"}, ";2;255;0;0m"},  // 38 or 48: text or behind it
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.environment.back());
    const std::string drawing = logo::terminalDrawing(picture, box, row.environment);
    // Searched for anywhere, since other sequences may come before the picture.
    EXPECT_NE(drawing.find(row.starts), std::string::npos) << drawing.substr(0, 80);
  }
}

// A logo of four quadrants: red, green / blue, white.
constexpr std::array<int, 4> kQuadrantRgb = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};

std::string quadrantLogo() {
  logo::IndexedImage bitmap(logo::kLogoWidth, logo::kLogoHeight);
  bitmap.palette = logo::standardPalette();
  // Palette places of red, green, blue and white, in the order of kQuadrantRgb.
  const std::array<std::uint8_t, 4> indexes = {9, 10, 12, 15};
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      // The lower half adds 2 and the right half 1, so the lower left quarter is 2, blue.
      const int quadrant = (y >= bitmap.height / 2) * 2 + (x >= bitmap.width / 2);
      bitmap.pixels[static_cast<std::size_t>(y) * bitmap.width + x] = indexes[quadrant];
    }
  }
  return logo::writeRle4Bmp(bitmap);
}

// Which of black (0) and the quadrants' colours (1 to 4) `rgb` is nearest;
// -1 for the terminal's own colour.
int nearestOf(int rgb) {
  // Must come before the channels are taken apart, since the bits of a negative number would pass
  // for a colour.
  if (rgb < 0) return -1;
  const std::array<int, 5> candidates = {0x000000, kQuadrantRgb[0], kQuadrantRgb[1],
                                         kQuadrantRgb[2], kQuadrantRgb[3]};
  // Larger than any distance possible, which is 3 * 255 * 255 = 195075, so the first candidate is
  // always taken.
  int best = 0, best_distance = 1 << 30;
  for (int i = 0; i < 5; ++i) {
    // The sum of the squared differences of red, green and blue. 0xcc0000 is 204 * 204 = 41616
    // from black but 51 * 51 = 2601 from red, so the answer is 1. On a tie the earlier candidate
    // stays.
    int distance = 0;
    for (int shift : {16, 8, 0}) {
      const int d = (rgb >> shift & 0xff) - (candidates[i] >> shift & 0xff);
      distance += d * d;
    }
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

TEST(LogoShow, DrawsARecognisablePictureUnderEveryTerm) {
  if (!exists("/usr/bin/tmux")) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  writeFile(dir / "Q.RLE", quadrantLogo());
  for (const std::string term : {"tmux-256color", "linux", "xterm", "xterm-256color"}) {
    SCOPED_TRACE(term);
    // Only TERM, so that the colours of the terminal the tests run in play no part.
    writeFile(dir / "show.sh", "cd '" + dir.path() + "'\nenv -i TERM=" + term + " '" + binaryDir() +
                                   "/rotela-logo' show Q.RLE\necho \"shown $?\"\n" +
                                   "exec sleep 60\n");
    // The script prints the exit status after "shown", which marks the end of the drawing, and
    // then sleeps so that the window stays open while it is read.
    TmuxWindow window(80, 25, dir / "show.sh");
    std::vector<std::string> rows;
    // `rows` is filled by reference and keeps the screen on which "shown" was found. The cells are
    // fetched after that, when the drawing is complete.
    ASSERT_TRUE(waitUntil([&] {
      rows = window.rows();
      for (const std::string& row : rows) {
        if (row.starts_with("shown")) return true;
      }
      return false;
    }));
    const std::vector<std::vector<Cell>> cells = window.cells(true);
    std::size_t height = 0;
    while (height < rows.size() && !rows[height].starts_with("shown")) ++height;
    ASSERT_EQ(rows[height], "shown 0");
    ASSERT_GE(height, 20u);  // the drawing fills the window's height
    std::size_t width = 0;
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < cells[y].size(); ++x) {
        const Cell& cell = cells[y][x];
        // A cell counts as drawn if it has a glyph, is reversed or has a background of its own.
        // The width is that of the widest row, as rows may end early.
        if (cell.glyph != " " || cell.reverse || cell.background_rgb >= 0)
          width = std::max(width, x + 1);
      }
    }
    ASSERT_GE(width, 50u);

    // Within each quadrant, away from its edges, the colours that show are
    // the quadrant's: the picture is there, not glyphs alone.
    int right = 0, wrong = 0;
    // Leaves out a tenth at each side, where the picture's edge may share a cell with the empty
    // screen.
    for (std::size_t y = height / 10; y < height * 9 / 10; ++y) {
      for (std::size_t x = width / 10; x < std::min(width * 9 / 10, cells[y].size()); ++x) {
        // Leaves out the tenth that begins at the middle, where a cell may hold two quadrants'
        // colours: with a height of 24, rows 12 to 14.
        if (y * 10 / height == 5 || x * 10 / width == 5) continue;  // the middle
        const Cell& cell = cells[y][x];
        // Counted from 1, because nearestOf() keeps 0 for black.
        const int quadrant = (y >= height / 2) * 2 + (x >= width / 2) + 1;
        // A reversed cell shows its two colours exchanged, so they are swapped back to what the
        // eye sees.
        const int text = cell.reverse ? cell.background_rgb : cell.foreground_rgb;
        const int back = cell.reverse ? cell.foreground_rgb : cell.background_rgb;
        // A blank shows nothing of its text colour and a full block nothing of its background, so
        // the hidden colour is not judged. Any other glyph needs both to be the quadrant's.
        const bool fine = (cell.glyph == " " || nearestOf(text) == quadrant) &&
                          (cell.glyph == "\u2588" || nearestOf(back) == quadrant);
        (fine ? right : wrong)++;
        if (term == "linux") {
          // 100 to 107 are the codes for bright backgrounds.
          EXPECT_LT(cell.background, 100) << "no bright colour behind text";
        }
      }
    }
    // Without a least number of good cells, a nearly empty count would pass the ratio below.
    EXPECT_GT(right, 200);
    // At most one wrong cell for every 20 right ones: 400 right allow 20 wrong.
    EXPECT_LE(wrong * 20, right) << right << " cells right, " << wrong << " wrong";
  }
}

}  // namespace
}  // namespace rotela::test
