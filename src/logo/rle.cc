#include "logo/rle.h"

#include <algorithm>

namespace rotela::logo {
namespace {

constexpr int kMaxRun = 255;
// An alternating run shorter than this stays inside an absolute run, where two
// pixels cost one byte; a run of its own costs two.
constexpr int kMinOwnRun = 6;

// The length (at most 255) of the stretch from `x` that repeats the pair
// row[x], row[x + 1], as one encoded run can give it.
int alternatingRun(const std::uint8_t* row, int x, int width) {
  const int limit = std::min(width - x, kMaxRun);
  if (limit < 2) return limit;
  int n = 2;
  while (n < limit && row[x + n] == row[x + n - 2]) ++n;
  return n;
}

// Calls `encoded(count, first, second)` and `absolute(begin, count)` for the
// runs of one row, in order.
template <typename Encoded, typename Absolute>
void planRow(const std::uint8_t* row, int width, Encoded encoded, Absolute absolute) {
  int literal = 0;  // where the pending absolute pixels begin
  // Absolute runs are kept to an even length: some readers (Pillow before 10
  // among them) drop the last pixel of an odd one and lose their place.
  auto flush = [&](int end) {
    while (literal < end) {
      int n = std::min(end - literal, kMaxRun - 1);
      if (n >= 4) {
        n -= n % 2;
        absolute(literal, n);
      } else {
        n = std::min(n, 2);
        encoded(n, row[literal], n == 2 ? row[literal + 1] : row[literal]);
      }
      literal += n;
    }
  };
  for (int x = 0; x < width;) {
    const int run = alternatingRun(row, x, width);
    // A run that ends the row is worth its two bytes sooner: nothing follows it
    // that could share an absolute run.
    if (run >= kMinOwnRun || (run == width - x && run >= 3 && literal == x)) {
      flush(x);
      encoded(run, row[x], run > 1 ? row[x + 1] : row[x]);
      x += run;
      literal = x;
    } else {
      ++x;
    }
  }
  flush(width);
}

std::size_t absoluteBytes(int count) { return 2 + static_cast<std::size_t>((count + 3) / 4) * 2; }

}  // namespace

std::string encodeRle4(const IndexedImage& bitmap) {
  std::string out;
  for (int y = bitmap.height - 1; y >= 0; --y) {
    const std::uint8_t* row = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width;
    planRow(
        row, bitmap.width,
        [&](int count, std::uint8_t first, std::uint8_t second) {
          out += static_cast<char>(count);
          out += static_cast<char>((first & 15) << 4 | (second & 15));
        },
        [&](int begin, int count) {
          out += '\0';
          out += static_cast<char>(count);
          const std::size_t start = out.size();
          for (int i = 0; i < count; i += 2) {
            const int low = i + 1 < count ? row[begin + i + 1] & 15 : 0;
            out += static_cast<char>((row[begin + i] & 15) << 4 | low);
          }
          if ((out.size() - start) % 2) out += '\0';
        });
    out += y > 0 ? std::string_view("\0\0", 2) : std::string_view("\0\1", 2);
  }
  return out;
}

std::size_t rle4Size(const IndexedImage& bitmap) {
  std::size_t size = 0;
  for (int y = 0; y < bitmap.height; ++y) {
    planRow(
        bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width, bitmap.width,
        [&](int, std::uint8_t, std::uint8_t) { size += 2; },
        [&](int, int count) { size += absoluteBytes(count); });
    size += 2;
  }
  return size;
}

RleDecoded decodeRle(std::string_view stream, int width, int height, int bits_per_pixel) {
  RleDecoded result;
  result.bitmap = IndexedImage(width, height);
  const bool four = bits_per_pixel == 4;
  int x = 0, y = height - 1;  // y counts rows from the top of the picture
  std::size_t at = 0;
  auto where = [&] {
    return " at byte " + std::to_string(at) + " (row " + std::to_string(height - 1 - y) +
           " from the bottom, column " + std::to_string(x) + ")";
  };
  auto put = [&](int colour) {
    result.bitmap.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(colour);
    ++x;
  };
  auto room = [&](int count) -> bool {
    if (y < 0 || x + count > width) {
      result.fault = (y < 0 ? "a run beyond the last row" : "a run that overruns its row") + where();
      return false;
    }
    return true;
  };
  while (true) {
    if (at + 2 > stream.size()) {
      result.fault = "the RLE stream stops before its end-of-bitmap code" + where();
      return result;
    }
    const int count = static_cast<unsigned char>(stream[at]);
    const int value = static_cast<unsigned char>(stream[at + 1]);
    if (count > 0) {
      if (!room(count)) return result;
      for (int i = 0; i < count; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
      at += 2;
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      --y;
      at += 2;
    } else if (value == 1) {  // end of bitmap
      return result;
    } else if (value == 2) {  // delta: skip right and up
      if (at + 4 > stream.size()) {
        result.fault = "the RLE stream stops inside a delta code" + where();
        return result;
      }
      const int dx = static_cast<unsigned char>(stream[at + 2]);
      const int dy = static_cast<unsigned char>(stream[at + 3]);
      at += 4;
      if (x + dx > width || y - dy < -1 || (y - dy == -1 && x + dx > 0)) {
        result.fault = "a delta code that leaves the bitmap" + where();
        return result;
      }
      x += dx;
      y -= dy;
    } else {  // absolute run of `value` pixels, padded to a word
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      const std::size_t padded = bytes + bytes % 2;
      if (at + 2 + padded > stream.size()) {
        result.fault = "the RLE stream stops inside an absolute run" + where();
        return result;
      }
      if (!room(value)) return result;
      for (int i = 0; i < value; ++i) {
        const int byte = static_cast<unsigned char>(stream[at + 2 + (four ? i / 2 : i)]);
        put(four ? (i % 2 ? byte & 15 : byte >> 4) : byte);
      }
      at += 2 + padded;
    }
  }
}

}  // namespace rotela::logo
