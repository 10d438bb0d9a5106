/*
 * Reads BMP files into paletted or RGB pictures and writes 16-colour RLE4 ones. Both decoders
 * start from readBmpHeader, which refuses a malformed header with a posix::Refusal, so that they
 * can use its offsets, sizes and palette without checking them again. What depends on the pixel
 * format, such as the row length, is checked by the decoder. Pictures in memory run from the top
 * down, while BMP rows usually run from the bottom up, so the decoders turn them over. The writer
 * builds header, colour table and stream in file order.
 */
#include "logo/bmp.h"

#include <cstring>

#include "logo/rle.h"

namespace rotela::logo {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
// 4096x4096: far beyond any logo.
constexpr std::uint64_t kMaxRlePixels = 4096 * 4096;

// Reads a little-endian number of `size` bytes, starting from its highest byte: 36 28 in hex gives
// 0x28, then 0x2836. Nothing here checks the range, so callers must first make sure that `at +
// size` lies within `bytes`. The cast to unsigned char keeps bytes of 0x80 and above from being
// sign-extended.
std::uint32_t get(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The counterpart of get, lowest byte first: 118 in four bytes is written as 76 00 00 00 in hex.
void put(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string sizeText(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

// Looks only at the first bytes. Input shorter than a signature gives a shorter substr, which does
// not match, so empty input gives an empty answer.
std::string_view pictureKind(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG")) return "a PNG picture";
  if (starts("\xFF\xD8\xFF")) return "a JPEG picture";
  if (starts("GIF8")) return "a GIF picture";
  if (starts("BM")) return "a BMP picture";
  return {};
}

// Every field is checked against the real length before it is used as an offset. On return the
// size is within 65535 each way, the colour table lies before the pixel data, and the pixel data
// starts within the file.
BmpHeader readBmpHeader(std::string_view bytes) {
  if (bytes.substr(0, 2) != "BM") {
    const std::string_view kind = pictureKind(bytes);
    throw posix::Refusal(kind.empty() ? "not a BMP file (it does not start with \"BM\")"
                                      : "not a BMP file: it is " + std::string(kind));
  }
  // 18 bytes reach just past the information header's size field, which must be read before the
  // rest of the header can be measured.
  if (bytes.size() < kFileHeaderBytes + 4) throw posix::Refusal("the BMP header is cut short");
  BmpHeader h;
  h.file_size = get(bytes, 2, 4);
  h.data_offset = get(bytes, 10, 4);
  h.info_size = get(bytes, 14, 4);
  if (h.info_size == 12)
    throw posix::Refusal("an OS/2 BMP header, which Windows 3.1 does not show");
  // Larger headers are accepted: their first 40 bytes have the same layout, and the extra length
  // only moves the colour table, to 138 for a header of 124 bytes.
  if (h.info_size < kInfoHeaderBytes) {
    throw posix::Refusal("a BMP information header of " + sizeText(h.info_size) + ", not 40");
  }
  if (bytes.size() < kFileHeaderBytes + h.info_size)
    throw posix::Refusal("the BMP header is cut short");
  h.width = static_cast<std::int32_t>(get(bytes, 18, 4));
  // Signed on purpose: a negative height marks a bitmap stored from the top down.
  h.height = static_cast<std::int32_t>(get(bytes, 22, 4));
  h.planes = static_cast<std::uint16_t>(get(bytes, 26, 2));
  h.bits_per_pixel = static_cast<std::uint16_t>(get(bytes, 28, 2));
  h.compression = get(bytes, 30, 4);
  h.image_size = get(bytes, 34, 4);
  h.colours_used = get(bytes, 46, 4);
  if (h.file_size != bytes.size()) {
    throw posix::Refusal("the header gives the file " + sizeText(h.file_size) + ", but it has " +
                         sizeText(bytes.size()));
  }
  // The lower bound on the height also makes it possible to negate it in the decoders, which would
  // overflow for the smallest 32-bit value.
  if (h.width <= 0 || h.height == 0 || h.width > 65535 || h.height > 65535 || h.height < -65535) {
    throw posix::Refusal("a bitmap of " + std::to_string(h.width) + "x" + std::to_string(h.height));
  }
  if (h.planes != 1) throw posix::Refusal(std::to_string(h.planes) + " colour planes, not 1");
  const std::size_t table_at = kFileHeaderBytes + h.info_size;
  if (h.data_offset < table_at || h.data_offset > bytes.size()) {
    throw posix::Refusal("the pixel data offset " + std::to_string(h.data_offset) +
                         " lies outside the file");
  }
  if (h.bits_per_pixel <= 8) {
    const std::size_t most = std::size_t{1} << h.bits_per_pixel;
    // Zero colours used means a full table: 16 entries at 4 bits a pixel, 256 at 8.
    const std::size_t entries = h.colours_used ? h.colours_used : most;
    if (entries > most) {
      throw posix::Refusal("a colour table of " + std::to_string(entries) + " colours for " +
                           std::to_string(h.bits_per_pixel) + " bits a pixel");
    }
    // With a 40-byte header and 16 colours the table ends at 54 + 64 = 118, the earliest offset
    // the pixels may have.
    if (table_at + entries * 4 > h.data_offset) {
      throw posix::Refusal("the colour table runs into the pixel data");
    }
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t at = table_at + i * 4;
      // The file stores blue, green, red and a spare byte; the palette takes red first.
      h.palette.push_back({static_cast<std::uint8_t>(bytes[at + 2]),
                           static_cast<std::uint8_t>(bytes[at + 1]),
                           static_cast<std::uint8_t>(bytes[at])});
    }
  }
  const bool rle = h.compression == kBiRle4 || h.compression == kBiRle8;
  // Refused before the pixel count below, where a negative height would turn into a huge unsigned
  // number.
  if (rle && h.height < 0) throw posix::Refusal("a run-length bitmap stored from the top down");
  // A few bytes of runs can claim any size, so the size is held to what a
  // picture of sense needs before memory is taken for it.
  if (rle && static_cast<std::uint64_t>(h.width) * h.height > kMaxRlePixels) {
    throw posix::Refusal("a run-length bitmap of " + std::to_string(h.width) + "x" +
                         std::to_string(h.height) + ", more than the " +
                         std::to_string(kMaxRlePixels) + " pixels this tool decodes");
  }
  // An image size of 0 passes here; decodeIndexedBmp then takes the rest of the file as the
  // stream.
  if (rle && h.data_offset + static_cast<std::size_t>(h.image_size) > bytes.size()) {
    throw posix::Refusal("the header gives " + sizeText(h.image_size) +
                         " of pixel data, but the file has " +
                         sizeText(bytes.size() - h.data_offset));
  }
  return h;
}

// Takes RLE4, RLE8 and uncompressed pictures of 1, 4 or 8 bits a pixel, and keeps the palette
// indexes instead of turning them into colours.
IndexedImage decodeIndexedBmp(std::string_view bytes) {
  const BmpHeader h = readBmpHeader(bytes);
  const int width = h.width;
  const int height = h.height < 0 ? -h.height : h.height;
  IndexedImage image;
  if (h.compression == kBiRle4 || h.compression == kBiRle8) {
    const int bits = h.compression == kBiRle4 ? 4 : 8;
    // The compression alone sets the width of an index in the stream, so a header that gives
    // another depth contradicts itself.
    if (h.bits_per_pixel != bits) {
      throw posix::Refusal("RLE" + std::to_string(bits) + " compression with " +
                           std::to_string(h.bits_per_pixel) + " bits a pixel");
    }
    const std::string_view stream =
        bytes.substr(h.data_offset, h.image_size ? h.image_size : std::string_view::npos);
    RleDecoded decoded = decodeRle(stream, width, height, bits);
    if (!decoded.fault.empty()) throw posix::Refusal(decoded.fault);
    image = std::move(decoded.bitmap);
  } else if (h.compression == kBiRgb &&
             (h.bits_per_pixel == 1 || h.bits_per_pixel == 4 || h.bits_per_pixel == 8)) {
    // Rows are padded to whole groups of 32 bits: 5 pixels of 4 bits are 20 bits, which take 4
    // bytes, and 33 pixels of 1 bit take 8.
    const std::size_t stride = ((static_cast<std::size_t>(width) * h.bits_per_pixel + 31) / 32) * 4;
    if (h.data_offset + stride * height > bytes.size())
      throw posix::Refusal("the pixel data is cut short");
    image = IndexedImage(width, height);
    for (int row = 0; row < height; ++row) {
      // In a picture 10 rows high stored from the bottom up, row 0 of the file is y 9; one stored
      // from the top down keeps its order.
      const int y = h.height < 0 ? row : height - 1 - row;
      const std::size_t at = h.data_offset + stride * row;
      for (int x = 0; x < width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * h.bits_per_pixel;
        const int byte = static_cast<unsigned char>(bytes[at + bit / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0; at 1 bit, x = 0 shifts by 7. The mask below then drops the pixels to its left.
        const int shift = 8 - h.bits_per_pixel - static_cast<int>(bit % 8);
        image.pixels[static_cast<std::size_t>(y) * width + x] =
            static_cast<std::uint8_t>(byte >> shift & ((1 << h.bits_per_pixel) - 1));
      }
    }
  } else {
    throw posix::Refusal("a BMP of " + std::to_string(h.bits_per_pixel) +
                         " bits a pixel with compression " + std::to_string(h.compression) +
                         ", which is not a paletted picture");
  }
  // Set last, because both branches above assign the image as a whole and would discard a palette
  // set earlier.
  image.palette = h.palette;
  return image;
}

// Paletted depths go through decodeIndexedBmp and get their colours from the palette; 24 and 32
// bits a pixel are read directly, and only uncompressed.
RgbImage decodeBmp(std::string_view bytes) {
  const BmpHeader h = readBmpHeader(bytes);
  if (h.bits_per_pixel <= 8) return decodeIndexedBmp(bytes).toRgb();
  if (h.compression != kBiRgb || (h.bits_per_pixel != 24 && h.bits_per_pixel != 32)) {
    throw posix::Refusal("a BMP of " + std::to_string(h.bits_per_pixel) +
                         " bits a pixel with compression " + std::to_string(h.compression) +
                         " cannot be read");
  }
  const int width = h.width;
  const int height = h.height < 0 ? -h.height : h.height;
  const std::size_t step = h.bits_per_pixel / 8;
  // Padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, so a row takes 16. At 32 bits
  // nothing is added.
  const std::size_t stride = (static_cast<std::size_t>(width) * step + 3) / 4 * 4;
  if (h.data_offset + stride * height > bytes.size())
    throw posix::Refusal("the pixel data is cut short");
  RgbImage image(width, height);
  for (int row = 0; row < height; ++row) {
    const int y = h.height < 0 ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const std::size_t at = h.data_offset + stride * row + x * step;
      std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // Blue comes first in the file, so the order is reversed. The fourth byte of a 32-bit pixel
      // is not used.
      out[0] = static_cast<std::uint8_t>(bytes[at + 2]);
      out[1] = static_cast<std::uint8_t>(bytes[at + 1]);
      out[2] = static_cast<std::uint8_t>(bytes[at]);
    }
  }
  return image;
}

// Must stay in step with the layout of writeRle4Bmp: 14 + 40 + 64 = 118 bytes come before the
// stream.
std::size_t rle4BmpSize(std::size_t stream_bytes) {
  return kFileHeaderBytes + kInfoHeaderBytes + 16 * 4 + stream_bytes;
}

// The stream is encoded first, because the header gives both its length and the length of the
// whole file.
std::string writeRle4Bmp(const IndexedImage& bitmap) {
  const std::string stream = encodeRle4(bitmap);
  const std::size_t offset = kFileHeaderBytes + kInfoHeaderBytes + 16 * 4;
  std::string out;
  out.reserve(offset + stream.size());
  out += "BM";
  put(out, static_cast<std::uint32_t>(offset + stream.size()), 4);
  put(out, 0, 4);
  put(out, static_cast<std::uint32_t>(offset), 4);
  put(out, kInfoHeaderBytes, 4);
  put(out, static_cast<std::uint32_t>(bitmap.width), 4);
  // Written as a positive height, which declares the rows as running from the bottom up, the only
  // order that readBmpHeader accepts for run-length data.
  put(out, static_cast<std::uint32_t>(bitmap.height), 4);
  put(out, 1, 2);
  put(out, 4, 2);
  put(out, kBiRle4, 4);
  put(out, static_cast<std::uint32_t>(stream.size()), 4);
  put(out, 0, 4);  // no resolution: Windows ignores it for the logo
  put(out, 0, 4);
  // The table is full length whatever the palette holds, which keeps the pixel offset at 118.
  put(out, 16, 4);
  put(out, 0, 4);
  for (std::size_t i = 0; i < 16; ++i) {
    // A shorter palette is filled up with default colours, and entries past the sixteenth are left
    // out, since a 4-bit index cannot reach them.
    const Rgb c = i < bitmap.palette.size() ? bitmap.palette[i] : Rgb{};
    out += static_cast<char>(c.b);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.r);
    out += '\0';
  }
  out += stream;
  return out;
}

}  // namespace rotela::logo
