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

}  // namespace rotela::logo
