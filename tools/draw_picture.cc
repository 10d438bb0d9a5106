// Draws a true-colour picture (a 24-bit BMP) with a pattern of our own, for
// `rotela-logo make` to turn into one of the demo drive's logos.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace {

// Components may lie outside 0 to 255; picture clamps them when it writes the pixel.
struct Colour {
  int r, g, b;
};
using Pattern = std::function<Colour(int x, int y)>;

// Writes the lowest byte first, as BMP fields need: 54 in 4 bytes becomes 36 00 00 00.
void put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string picture(int width, int height, const Pattern& pixel) {
  // Rows of a BMP fill whole groups of four bytes: 5 pixels take 15 bytes and are padded to 16,
  // while 640 pixels take 1920 and need no padding.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  // The pixels follow the two headers directly, as 24-bit colour has no palette.
  const std::uint32_t offset = 14 + 40;
  std::string out = "BM";
  put(out, offset + stride * height, 4);
  put(out, 0, 4);
  put(out, offset, 4);
  put(out, 40, 4);
  put(out, static_cast<std::uint32_t>(width), 4);
  put(out, static_cast<std::uint32_t>(height), 4);
  put(out, 1, 2);
  put(out, 24, 2);
  put(out, 0, 4);
  put(out, stride * height, 4);
  put(out, 2835, 4);
  put(out, 2835, 4);
  put(out, 0, 4);
  put(out, 0, 4);
  // A positive height in the header means that the bottom row comes first.
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const Colour c = pixel(x, y);
      // BMP stores blue, green, red.
      row += static_cast<char>(std::clamp(c.b, 0, 255));
      row += static_cast<char>(std::clamp(c.g, 0, 255));
      row += static_cast<char>(std::clamp(c.r, 0, 255));
    }
    row.resize(stride, '\0');
    out += row;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, Pattern> patterns = {
      // A sky from deep blue to orange over a green hill: gradients to dither.
      {"sunset",
       [](int x, int y) {
         const double hill = 360 + 40 * std::sin(x / 90.0);
         if (y > hill) return Colour{20, 110 + y / 8, 30};
         // Where the hill is low the sky runs past its scale of 360: y = 396 gives 280, 154, -16,
         // which is clamped to 255, 154, 0.
         return Colour{y * 255 / 360, y * 140 / 360, 160 - y * 160 / 360};
       }},
      {"checks", [](int x, int y) { return (x / 80 + y / 80) % 2 ? Colour{255, 255, 255} : Colour{0, 0, 128}; }},
      {"rings",
       [](int x, int y) {
         // Rings are 40 pixels wide around the centre of the 640 by 480 picture: distances 0 to 39
         // are purple, 40 to 79 yellow.
         const int d = static_cast<int>(std::hypot(x - 320, y - 240));
         return d / 40 % 2 ? Colour{255, 255, 0} : Colour{128, 0, 128};
       }},
      {"frame",
       [](int x, int y) {
         // The limits 608 and 448 are 640 and 480 less the border of 32, so they must change with
         // the size given in main.
         const bool edge = x < 32 || y < 32 || x >= 608 || y >= 448;
         return edge ? Colour{0, 255, 255} : Colour{128, 0, 0};
       }},
      // Every pixel differs from its neighbour: too large to fit into WIN.COM.
      {"noise",
       [](int x, int y) {
         // The product is meant to wrap, so the sum is made unsigned first; signed overflow would
         // be undefined.
         const unsigned v = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
         return Colour{static_cast<int>(v >> 24), static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255)};
       }},
  };
  if (argc != 3 || !patterns.count(argv[2])) {
    std::cerr << "usage: draw_picture OUTPUT.BMP {sunset|checks|rings|frame|noise}\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << picture(640, 480, patterns.at(argv[2]));
  return out ? 0 : 1;
}
