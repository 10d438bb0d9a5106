// Pictures from files (PNG, JPEG, GIF, BMP, RLE logos) and their fitting to
// the logo's 640x480.
#pragma once

#include <string>
#include <string_view>

#include "logo/image.h"

namespace rotela::logo {

/// The picture in `bytes`; `name` names it in messages. Transparent parts show
/// black. Raises LogoError for a file that is not a picture it can read.
[[nodiscard]] RgbImage decodePicture(std::string_view bytes, const std::string& name);

enum class Fit {
  letterbox,  ///< the whole picture, scaled to fit, on black
  fill,       ///< the middle of the picture, scaled to cover, the rest cut off
};

/// `picture` scaled to 640x480 with a Catmull-Rom filter (as the values are,
/// without gamma), its aspect kept: centred on black or cropped to cover. A
/// picture of 640x480 stays as it is.
[[nodiscard]] RgbImage fitPicture(const RgbImage& picture, Fit fit);

}  // namespace rotela::logo
