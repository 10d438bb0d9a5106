// The colour tables a logo can carry, and the nearest colour of one.
#pragma once

#include "logo/image.h"

namespace rotela::logo {

/// The 16 colours of the standard VGA palette in the order of the Windows
/// colour table: black, the eight dark colours, light grey, then the bright ones.
[[nodiscard]] const Palette& standardPalette();

/// 16 colours chosen for `picture` by median cut: right only where the display
/// code loads the bitmap's own colour table.
[[nodiscard]] Palette adaptivePalette(const RgbImage& picture);

/// The squared distance of two colours in RGB.
[[nodiscard]] inline int distance2(int r1, int g1, int b1, const Rgb& c) {
  const int dr = r1 - c.r, dg = g1 - c.g, db = b1 - c.b;
  return dr * dr + dg * dg + db * db;
}

/// The index of the colour of `palette` nearest to (r, g, b); the first of equals.
[[nodiscard]] std::uint8_t nearestColour(const Palette& palette, int r, int g, int b);

/// nearestColour of a palette of at most 16 colours by table, with the same
/// answers. The RGB cube is cut into 32x32x32 cells; a cell holds the one or
/// two colours that can be the nearest somewhere in it, compared without a
/// branch (dithering wanders across cells at random), or says there are more,
/// which are then compared in a loop.
class ColourMap {
 public:
  explicit ColourMap(const Palette& palette);

  /// The map by plain pointers, which an inner loop keeps in registers: the
  /// compiler cannot tell a store of a byte from a member of the map.
  struct Lookup {
    const std::uint16_t* pairs;
    const Rgb* colours;
    const ColourMap* map;

    /// The index of the colour nearest to (r, g, b), each 0 to 255.
    [[nodiscard]] std::uint8_t operator()(int r, int g, int b) const {
      const std::size_t cell = static_cast<std::size_t>(r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      const std::uint16_t pair = pairs[cell];
      const std::uint8_t first = pair & 0xFF, second = pair >> 8;
      if (first == kSeveral) return map->nearestOf(map->candidates_[cell], r, g, b);
      // The first of equals wins: `first` is the lower index.
      return distance2(r, g, b, colours[second]) < distance2(r, g, b, colours[first]) ? second
                                                                                      : first;
    }
  };
  [[nodiscard]] Lookup lookup() const { return {pairs_.data(), palette_.data(), this}; }

  /// The index of the colour nearest to (r, g, b), each 0 to 255.
  [[nodiscard]] std::uint8_t operator()(int r, int g, int b) const { return lookup()(r, g, b); }

  [[nodiscard]] const Palette& palette() const { return palette_; }

 private:
  static constexpr std::uint8_t kSeveral = 0xFF;
  [[nodiscard]] std::uint8_t nearestOf(std::uint16_t candidates, int r, int g, int b) const;

  Palette palette_;
  std::vector<std::uint16_t> pairs_;  // a cell's two colours (the same twice for one), or kSeveral
  std::vector<std::uint16_t> candidates_;  // one bit a colour that can be nearest in the cell
};

}  // namespace rotela::logo
