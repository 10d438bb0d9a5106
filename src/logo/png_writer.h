// Writing a picture as PNG, through libvips.
#pragma once

#include <string>

#include "logo/image.h"

namespace rotela::logo {

/// The PNG file of `picture`: 8-bit RGB, no interlace.
[[nodiscard]] std::string encodePng(const RgbImage& picture);

}  // namespace rotela::logo
