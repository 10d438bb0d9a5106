/*
 * Tests the bytes of a BMP against the limits of a startup logo and gathers a message for each
 * test that fails, so one call tells as much as it can. Only an unreadable header ends the tests
 * early, since the later ones rest on its fields. The pixel stream is decoded last, and only where
 * the header describes one that can be.
 */
#include "logo/logo_check.h"

#include "logo/bmp.h"
#include "logo/rle.h"

namespace rotela::logo {
namespace {

std::string compressionName(std::uint32_t compression) {
  switch (compression) {
    case kBiRgb: return "uncompressed";
    case kBiRle8: return "compressed as RLE8";
    case kBiRle4: return "compressed as RLE4";
    case 3: return "stored as bit fields";
    default: return "of compression " + std::to_string(compression);
  }
}

}  // namespace

std::string withCommas(std::size_t number) {
  std::string digits = std::to_string(number);
  // Works from the right, so an insertion never moves a place still to come: 1234567 becomes
  // 1234,567 and then 1,234,567. `at` is signed because a number of one or two digits starts it
  // below zero.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

std::vector<std::string> logoProblems(std::string_view bytes) {
  std::vector<std::string> problems;
  if (bytes.size() > kMaxLogoBytes) {
    problems.push_back(withCommas(bytes.size()) + " bytes, more than the " + withCommas(kMaxLogoBytes) +
                       " that fit in WIN.COM");
  }
  BmpHeader h;
  try {
    h = readBmpHeader(bytes);
  } catch (const posix::Refusal& error) {
    // The header's trouble is listed ahead of a size message that may already be there.
    problems.insert(problems.begin(), error.what());
    return problems;
  }
  if (h.width != kLogoWidth || h.height != kLogoHeight) {
    problems.push_back("a bitmap of " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                       ", not 640x480");
  }
  if (h.bits_per_pixel != 4) problems.push_back(std::to_string(h.bits_per_pixel) + " bits a pixel, not 4");
  if (h.compression != kBiRle4) problems.push_back(compressionName(h.compression) + ", not RLE4");
  if (h.palette.size() > 16) {
    problems.push_back("a colour table of " + std::to_string(h.palette.size()) + " colours, more than 16");
  }
  const bool rle = h.compression == kBiRle4 || h.compression == kBiRle8;
  // An RLE8 stream is decoded too, although its compression has been reported by now. A depth that
  // contradicts the compression, or a height of zero or less, leaves the stream unread.
  if (rle && h.bits_per_pixel == (h.compression == kBiRle4 ? 4 : 8) && h.height > 0) {
    // An image size of 0 means the stream runs to the end of the file.
    const std::string_view stream = bytes.substr(h.data_offset, h.image_size ? h.image_size : std::string_view::npos);
    const RleDecoded decoded = decodeRle(stream, h.width, h.height, h.bits_per_pixel);
    if (!decoded.fault.empty()) problems.push_back(decoded.fault);
    // Indexes beyond the colour table show whatever the display has there.
    if (decoded.fault.empty()) {
      for (const std::uint8_t index : decoded.bitmap.pixels) {
        if (index >= h.palette.size()) {
          problems.push_back("a pixel of colour " + std::to_string(index) + ", beyond the colour table");
          break;
        }
      }
    }
  }
  return problems;
}

}  // namespace rotela::logo
