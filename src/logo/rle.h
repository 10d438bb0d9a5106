// The run-length forms of BMP pixel data: BI_RLE4 (two colours a byte, our own
// encoder) and BI_RLE8 (read only). Rows are stored from the bottom up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "logo/image.h"

namespace rotela::logo {

/// The BI_RLE4 stream of `bitmap` (indexes 0 to 15): a byte count with two
/// alternating colours, or an absolute run of an even 4 to 254 pixels;
/// each row but the last ends in 0 0, the bitmap in 0 1.
[[nodiscard]] std::string encodeRle4(const IndexedImage& bitmap);

/// The size `encodeRle4` would give, without building the stream.
[[nodiscard]] std::size_t rle4Size(const IndexedImage& bitmap);

/// What decoding a stream gives: the pixels, or why the stream is broken.
struct RleDecoded {
  IndexedImage bitmap;  ///< palette left empty
  /// Empty when the stream decodes whole; else what is wrong and where.
  std::string fault;
};

/// Decodes a BI_RLE4 (`bits_per_pixel` 4) or BI_RLE8 (8) stream for a bitmap
/// of `width` by `height`. A run past a row's end or the last row, or a stream
/// that stops before its end-of-bitmap code, is a fault.
[[nodiscard]] RleDecoded decodeRle(std::string_view stream, int width, int height,
                                   int bits_per_pixel);

}  // namespace rotela::logo
