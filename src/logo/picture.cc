#include "logo/picture.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "logo/bmp.h"

namespace rotela::logo {
namespace {

// Scaled sides round to the nearest pixel, at least one.
int scaled(int side, double scale) {
  return std::max(1, static_cast<int>(std::floor(side * scale + 0.5)));
}

void resize(const std::uint8_t* from, int from_w, int from_h, int from_stride, std::uint8_t* to,
            int to_w, int to_h, int to_stride) {
  if (!stbir_resize_uint8_generic(from, from_w, from_h, from_stride, to, to_w, to_h, to_stride, 3,
                                  STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                  STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr)) {
    throw LogoError("not enough memory to scale the picture");
  }
}

}  // namespace

RgbImage decodePicture(std::string_view bytes, const std::string& name) {
  if (bytes.substr(0, 2) == "BM") {
    try {
      return decodeBmp(bytes);
    } catch (const LogoError& error) {
      // stb_image reads some BMPs that ours does not; if it cannot either,
      // our reason is the clearer one.
      int w = 0, h = 0, n = 0;
      if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                static_cast<int>(bytes.size()), &w, &h, &n) == 0) {
        throw LogoError(name + ": " + error.what());
      }
    }
  }
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw LogoError(name + ": too large a file");
  }
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                            static_cast<int>(bytes.size()), &width, &height, &channels, 4),
      stbi_image_free);
  if (!pixels) {
    const std::string_view kind = pictureKind(bytes);
    throw LogoError(name + ": " +
                    (kind.empty() ? std::string("not a PNG, JPEG, GIF or BMP picture")
                                  : "cannot read " + std::string(kind) + " (" + stbi_failure_reason() + ")"));
  }
  RgbImage image(width, height);
  for (std::size_t i = 0; i < image.pixelCount(); ++i) {
    const int alpha = pixels.get()[i * 4 + 3];
    for (int k = 0; k < 3; ++k) {
      image.rgb[i * 3 + k] = static_cast<std::uint8_t>((pixels.get()[i * 4 + k] * alpha + 127) / 255);
    }
  }
  return image;
}

RgbImage fitPicture(const RgbImage& picture, Fit fit) {
  if (picture.width == kLogoWidth && picture.height == kLogoHeight) return picture;
  const double sx = static_cast<double>(kLogoWidth) / picture.width;
  const double sy = static_cast<double>(kLogoHeight) / picture.height;
  RgbImage out(kLogoWidth, kLogoHeight);
  if (fit == Fit::letterbox) {
    const double scale = std::min(sx, sy);
    const int w = std::min(kLogoWidth, scaled(picture.width, scale));
    const int h = std::min(kLogoHeight, scaled(picture.height, scale));
    const int x0 = (kLogoWidth - w) / 2, y0 = (kLogoHeight - h) / 2;
    resize(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
           &out.rgb[(static_cast<std::size_t>(y0) * kLogoWidth + x0) * 3], w, h, kLogoWidth * 3);
    return out;
  }
  // The part of the picture that covers the logo when scaled by the larger factor.
  const double scale = std::max(sx, sy);
  const int w = std::min(picture.width, std::max(1, static_cast<int>(std::floor(kLogoWidth / scale + 0.5))));
  const int h = std::min(picture.height, std::max(1, static_cast<int>(std::floor(kLogoHeight / scale + 0.5))));
  const int x0 = (picture.width - w) / 2, y0 = (picture.height - h) / 2;
  resize(&picture.rgb[(static_cast<std::size_t>(y0) * picture.width + x0) * 3], w, h,
         picture.width * 3, out.rgb.data(), kLogoWidth, kLogoHeight, kLogoWidth * 3);
  return out;
}

}  // namespace rotela::logo
