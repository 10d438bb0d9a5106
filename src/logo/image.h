// Pictures in memory: true-colour pixels, and bitmaps of colour indexes with
// their colour table, both stored from the top row down.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/drive_layout.h"

namespace rotela::logo {

/// The size of a Windows 3.1 VGA startup logo.
inline constexpr int kLogoWidth = 640;
inline constexpr int kLogoHeight = 480;
/// The largest logo that keeps the joined WIN.COM inside one 64 KB segment.
using layout::kMaxLogoBytes;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using Palette = std::vector<Rgb>;

/// Three bytes a pixel, red, green, blue.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 0) {}
  [[nodiscard]] std::size_t pixelCount() const { return static_cast<std::size_t>(width) * height; }
};

/// One colour index a pixel into `palette`.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  Palette palette;

  IndexedImage() = default;
  IndexedImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  [[nodiscard]] std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
  /// The colours of the pixels; an index beyond the palette shows black.
  [[nodiscard]] RgbImage toRgb() const;
};

}  // namespace rotela::logo
