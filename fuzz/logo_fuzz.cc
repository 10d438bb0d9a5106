// Fuzzes the logo reader. A whole input is read as a logo file: the check
// names its problems or none, and a logo without problems decodes to 640x480
// pixels that our encoder gives back. The input is also read as a bare RLE
// stream for a small bitmap (its first three bytes give the width, the height
// and RLE4 or RLE8), where an RLE4 bitmap that decodes survives a round trip.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logo/bmp.h"
#include "logo/logo_check.h"
#include "logo/rle.h"

namespace {

using namespace rotela::logo;

void checkFile(std::string_view bytes) {
  const std::vector<std::string> problems = logoProblems(bytes);
  for (const std::string& problem : problems) {
    if (problem.empty()) __builtin_trap();
  }
  IndexedImage image;
  bool decoded = false;
  try {
    image = decodeIndexedBmp(bytes);
    decoded = true;
  } catch (const rotela::posix::Refusal&) {
  }
  if (decoded && image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    __builtin_trap();
  if (problems.empty()) {
    if (!decoded || image.width != kLogoWidth || image.height != kLogoHeight ||
        image.palette.size() > 16) {
      __builtin_trap();
    }
    const RleDecoded again = decodeRle(encodeRle4(image), image.width, image.height, 4);
    if (!again.fault.empty() || again.bitmap.pixels != image.pixels) __builtin_trap();
  }
  try {
    const RgbImage colours = decodeBmp(bytes);
    if (colours.rgb.size() != colours.pixelCount() * 3) __builtin_trap();
  } catch (const rotela::posix::Refusal&) {
  }
}

void checkStream(std::string_view bytes) {
  if (bytes.size() < 3) return;
  const int width = static_cast<unsigned char>(bytes[0]) % 64 + 1;
  const int height = static_cast<unsigned char>(bytes[1]) % 64 + 1;
  const int bits = bytes[2] & 1 ? 8 : 4;
  const RleDecoded decoded = decodeRle(bytes.substr(3), width, height, bits);
  if (!decoded.fault.empty() || bits != 4) return;
  const std::string stream = encodeRle4(decoded.bitmap);
  if (stream.size() != rle4Size(decoded.bitmap)) __builtin_trap();
  const RleDecoded again = decodeRle(stream, width, height, 4);
  if (!again.fault.empty() || again.bitmap.pixels != decoded.bitmap.pixels) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkFile(bytes);
  checkStream(bytes);
  return 0;
}
