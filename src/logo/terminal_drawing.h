// Drawing a picture in the terminal, with libchafa: sixel or kitty graphics
// where the terminal has them, else Unicode blocks in colour.
#pragma once

#include <string>

#include "logo/image.h"

namespace rotela::logo {

/// The text that draws `picture` in at most `columns` by `rows` cells on the
/// terminal that the environment describes.
[[nodiscard]] std::string terminalDrawing(const RgbImage& picture, int columns, int rows);

}  // namespace rotela::logo
