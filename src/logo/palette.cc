/*
 * Supplies the palettes of a logo and answers which palette colour is nearest to a given one.
 * nearestColour compares them all; ColourMap does the work once in its constructor, so that most
 * of the comparing is gone when a colour is looked up. adaptivePalette derives its colours from a
 * sample of the picture, and toRgb turns indexes back into colours.
 */
#include "logo/palette.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace rotela::logo {

const Palette& standardPalette() {
  // Built on the first call and kept for the life of the program, so the reference stays valid. A
  // pixel stores a position in this list, so the order matters as much as the colours.
  static const Palette kVga = {
      {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
      {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  return kVga;
}

std::uint8_t nearestColour(const Palette& palette, int r, int g, int b) {
  std::uint8_t best = 0;
  // The palette must not be empty, as its first colour is read unasked. The strict comparison
  // below keeps the lower index on a tie.
  int best_distance = distance2(r, g, b, palette[0]);
  for (std::size_t i = 1; i < palette.size(); ++i) {
    const int d = distance2(r, g, b, palette[i]);
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}

ColourMap::ColourMap(const Palette& palette)
    : palette_(palette), pairs_(32 * 32 * 32), candidates_(32 * 32 * 32) {
  // A cell's candidates are one bit each in a 16-bit mask, which sets the upper limit.
  if (palette.empty() || palette.size() > 16)
    throw std::invalid_argument("a colour map takes 1 to 16 colours");
  // The squared distance from colour value v to the nearest and to the
  // farthest value of the cell's range lo..lo + 7, channel by channel, for
  // each colour and each of the 32 ranges: a cell's sums then come from tables.
  auto nearest = [](int v, int lo) {
    // For the range 120 to 127, a value of 128 is 1 away from the nearest end and 8 from the
    // farthest, so the two tables get 1 and 64.
    const int d = v < lo ? lo - v : v > lo + 7 ? v - lo - 7 : 0;
    return d * d;
  };
  auto farthest = [](int v, int lo) {
    const int d = std::max(std::abs(v - lo), std::abs(v - lo - 7));
    return d * d;
  };
  const std::size_t n = palette.size();
  std::vector<int> near[3], far[3];  // [channel][range * n + colour]
  for (int k = 0; k < 3; ++k) {
    near[k].resize(32 * n);
    far[k].resize(32 * n);
    for (int range = 0; range < 32; ++range) {
      for (std::size_t i = 0; i < n; ++i) {
        const int v = k == 0 ? palette[i].r : k == 1 ? palette[i].g : palette[i].b;
        near[k][range * n + i] = nearest(v, range * 8);
        far[k][range * n + i] = farthest(v, range * 8);
      }
    }
  }
  for (std::size_t cell = 0; cell < pairs_.size(); ++cell) {
    // The cell number is five bits each of red, green and blue, the same packing as in Lookup:
    // (200, 100, 50) falls in 25, 12, 6, which is cell 25990. Multiplying by n gives the start of
    // that range's row in the tables.
    const std::size_t r = (cell >> 10) * n, g = (cell >> 5 & 31) * n, b = (cell & 31) * n;
    // A colour can be the nearest somewhere in the cell only if it comes
    // closer to the cell than the colour whose farthest point is the nearest.
    int bound = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < n; ++i)
      bound = std::min(bound, far[0][r + i] + far[1][g + i] + far[2][b + i]);
    std::uint16_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Equality counts, so a colour that can only tie is kept. The colour that set the bound
      // always passes, so the mask is never zero and the bit searches below find an index from 0
      // to 15.
      if (near[0][r + i] + near[1][g + i] + near[2][b + i] <= bound)
        bits |= static_cast<std::uint16_t>(1u << i);
    }
    candidates_[cell] = bits;
    const int first = std::countr_zero(bits);
    // The lowest and highest set bits are the two colours; a single candidate gives the same index
    // twice. Candidates 0 and 3 are stored as 0x0300, while three or more store kSeveral in the
    // low byte, which no index can equal.
    const int second = std::popcount(bits) <= 2 ? 15 - std::countl_zero(bits) : kSeveral;
    pairs_[cell] =
        static_cast<std::uint16_t>(std::popcount(bits) <= 2 ? first | second << 8 : kSeveral);
  }
}

std::uint8_t ColourMap::nearestOf(std::uint16_t candidates, int r, int g, int b) const {
  // In index order, so the first of equals wins as in nearestColour.
  std::uint8_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  // Each round clears the lowest set bit, so 1010 in binary visits colour 1, then 3.
  for (; candidates; candidates &= candidates - 1) {
    const int i = std::countr_zero(candidates);
    const int d = distance2(r, g, b, palette_[i]);
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}

Palette adaptivePalette(const RgbImage& picture) {
  // A sample of at most about 64k pixels is enough to place 16 boxes.
  const std::size_t count = picture.pixelCount();
  // A picture of 640x480 has 307,200 pixels, which gives a step of 4 and 76,800 samples. Small
  // pictures are taken whole.
  const std::size_t step = std::max<std::size_t>(1, count / 65536);
  std::vector<Rgb> sample;
  for (std::size_t i = 0; i < count; i += step) {
    sample.push_back({picture.rgb[i * 3], picture.rgb[i * 3 + 1], picture.rgb[i * 3 + 2]});
  }
  struct Box {
    std::size_t begin, end;
  };
  // Boxes are half-open ranges of `sample`, beginning with one that holds everything.
  std::vector<Box> boxes = {{0, sample.size()}};
  auto channel = [](const Rgb& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; };
  // Splits the box with the widest channel at its median until there are 16.
  while (boxes.size() < 16) {
    int best_box = -1, best_channel = 0, best_range = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2) continue;
      for (int k = 0; k < 3; ++k) {
        int lo = 255, hi = 0;
        for (std::size_t j = boxes[i].begin; j < boxes[i].end; ++j) {
          lo = std::min<int>(lo, channel(sample[j], k));
          hi = std::max<int>(hi, channel(sample[j], k));
        }
        // Starting from 0 and asking for more means a box of one single colour is never split.
        if (hi - lo > best_range) {
          best_range = hi - lo;
          best_box = static_cast<int>(i);
          best_channel = k;
        }
      }
    }
    // No box has two different colours left, so the picture has fewer than 16 in the sample and
    // the rest of the table is filled with black.
    if (best_box < 0) break;
    Box box = boxes[best_box];
    // The box holds at least two samples, so neither half is empty.
    const std::size_t middle = box.begin + (box.end - box.begin) / 2;
    // Only the samples within this box change places, so the ranges of the other boxes stay true.
    // Equal values may fall on both sides of the middle.
    std::nth_element(sample.begin() + box.begin, sample.begin() + middle, sample.begin() + box.end,
                     [&](const Rgb& a, const Rgb& b) {
                       return channel(a, best_channel) < channel(b, best_channel);
                     });
    boxes[best_box] = {box.begin, middle};
    boxes.push_back({middle, box.end});
  }
  Palette palette;
  for (const Box& box : boxes) {
    std::array<long, 3> sum{};
    for (std::size_t j = box.begin; j < box.end; ++j) {
      for (int k = 0; k < 3; ++k) sum[k] += channel(sample[j], k);
    }
    // An empty picture leaves one empty box; the 1 avoids a division by zero and makes its colour
    // black.
    const long n = static_cast<long>(std::max<std::size_t>(1, box.end - box.begin));
    palette.push_back({static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                       static_cast<std::uint8_t>(sum[2] / n)});
  }
  while (palette.size() < 16) palette.push_back({0, 0, 0});
  return palette;
}

RgbImage IndexedImage::toRgb() const {
  RgbImage out(width, height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // An index beyond the palette gets the default colour instead of a read past the end.
    const Rgb c = pixels[i] < palette.size() ? palette[pixels[i]] : Rgb{};
    out.rgb[i * 3] = c.r;
    out.rgb[i * 3 + 1] = c.g;
    out.rgb[i * 3 + 2] = c.b;
  }
  return out;
}

}  // namespace rotela::logo
