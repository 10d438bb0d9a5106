// Makes a run-length-encoded bitmap (8-bit RLE BMP, the format of Windows
// 3.1's startup logos) with a pattern of our own, for the demo drive and tests.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Pattern = std::function<std::uint8_t(int x, int y)>;

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Runs of one colour index, at most 255 long; each row ends with 0 0, the
// bitmap with 0 1. Rows go from the bottom up.
std::string encodeRle8(int width, int height, const Pattern& pixel) {
  std::string data;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width;) {
      const std::uint8_t colour = pixel(x, y);
      int run = 1;
      while (x + run < width && run < 255 && pixel(x + run, y) == colour) ++run;
      data += static_cast<char>(run);
      data += static_cast<char>(colour);
      x += run;
    }
    data += std::string("\0\0", 2);
  }
  data += std::string("\0\1", 2);
  return data;
}

std::string bitmap(int width, int height, const Pattern& pixel) {
  // The 16 colours of the standard VGA palette, as blue, green, red, 0.
  static const std::uint32_t kPalette[16] = {
      0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
      0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  const std::string data = encodeRle8(width, height, pixel);
  const std::uint32_t offset = 14 + 40 + 16 * 4;
  std::string out = "BM";
  put32(out, offset + static_cast<std::uint32_t>(data.size()));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, 8);
  put32(out, 1);  // run-length encoded, 8 bits a pixel
  put32(out, static_cast<std::uint32_t>(data.size()));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 16);
  put32(out, 16);
  for (std::uint32_t rgb : kPalette) {
    out += static_cast<char>(rgb & 0xFF);
    out += static_cast<char>((rgb >> 8) & 0xFF);
    out += static_cast<char>(rgb >> 16);
    out += '\0';
  }
  return out + data;
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, Pattern> patterns = {
      {"bands", [](int, int y) { return static_cast<std::uint8_t>(1 + y / 60 % 15); }},
      {"checks",
       [](int x, int y) { return static_cast<std::uint8_t>((x / 80 + y / 80) % 2 ? 15 : 1); }},
      {"diagonal", [](int x, int y) { return static_cast<std::uint8_t>(8 + (x + y) / 64 % 8); }},
      {"frame",
       [](int x, int y) {
         const bool edge = x < 32 || y < 32 || x >= 608 || y >= 448;
         return static_cast<std::uint8_t>(edge ? 14 : 4);
       }},
      // Every pixel differs from its neighbour: too large to fit into WIN.COM.
      {"noise",
       [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13 + x * y) % 16); }},
  };
  if (argc != 3 || !patterns.count(argv[2])) {
    std::cerr << "usage: make_logo OUTPUT {bands|checks|diagonal|frame|noise}\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << bitmap(640, 480, patterns.at(argv[2]));
  return out ? 0 : 1;
}
