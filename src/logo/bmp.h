// BMP files: writing a logo, and reading the header and pixels of any Windows
// 3.x BMP a logo archive may hold (RLE4, RLE8 and uncompressed).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "logo/image.h"
#include "posix/refusal.h"

namespace rotela::logo {

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;

/// What a BMP file's two headers say.
struct BmpHeader {
  std::uint32_t file_size = 0;    ///< bfSize
  std::uint32_t data_offset = 0;  ///< bfOffBits
  std::uint32_t info_size = 0;    ///< biSize
  std::int32_t width = 0;
  std::int32_t height = 0;  ///< negative for a bitmap stored from the top down
  std::uint16_t planes = 0;
  std::uint16_t bits_per_pixel = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;  ///< biSizeImage
  std::uint32_t colours_used = 0;
  Palette palette;  ///< the colour table, as many entries as the file holds
};

/// The kind of file that `bytes` starts like ("a PNG picture"), or empty.
[[nodiscard]] std::string_view pictureKind(std::string_view bytes);

/// Reads the headers and colour table; raises a refusal when they do not hold
/// together (not a BMP, cut short, an offset or size beyond the file).
[[nodiscard]] BmpHeader readBmpHeader(std::string_view bytes);

/// The pixels of a BMP with at most 8 bits a pixel, as indexes into its table,
/// from the top row down; raises a refusal for another depth or a broken stream.
[[nodiscard]] IndexedImage decodeIndexedBmp(std::string_view bytes);

/// The colours of a BMP of 1, 4, 8, 24 or 32 bits a pixel.
[[nodiscard]] RgbImage decodeBmp(std::string_view bytes);

/// A BI_RLE4 BMP file of `bitmap` (at most 16 colours).
[[nodiscard]] std::string writeRle4Bmp(const IndexedImage& bitmap);

/// The size of that file for a stream of `stream_bytes`.
[[nodiscard]] std::size_t rle4BmpSize(std::size_t stream_bytes);

}  // namespace rotela::logo
