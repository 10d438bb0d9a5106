// The ways a true-colour picture becomes a bitmap of palette indexes, from the
// most detailed to the one that makes the longest runs.
#pragma once

#include <string>
#include <vector>

#include "logo/image.h"
#include "logo/palette.h"

namespace rotela::logo {

struct Rendering {
  enum class Method {
    diffusion,     ///< Floyd-Steinberg error diffusion, `amount` of the error passed on
    ordered,       ///< an 8x8 Bayer threshold of `amount` (0 to 1 of a palette step)
    nearest,       ///< the nearest colour, pixel by pixel
    smoothed,      ///< a box blur of radius `radius`, then the nearest colour
    run_friendly,  ///< `radius` blur, then the colour of the left neighbour while
                   ///< it is within `amount` (RGB distance) of the nearest
  };
  Method method = Method::nearest;
  double amount = 0;
  int radius = 0;

  /// How the choice is named in messages ("error diffusion at 75%").
  [[nodiscard]] std::string describe() const;
};

/// The choices `make` tries, from the most detailed to the least.
[[nodiscard]] const std::vector<Rendering>& renderingChoices();

/// A picture as indexes into the palette of `colours` by `rendering`; the
/// result carries the palette. `source` is the picture blurred by the
/// rendering's radius (the picture itself for a radius of 0), so choices of
/// one radius share one blur.
[[nodiscard]] IndexedImage render(const RgbImage& source, const ColourMap& colours,
                                  const Rendering& rendering);

/// `picture` blurred by a box of (2 * radius + 1) pixels a side, edges repeated.
[[nodiscard]] RgbImage boxBlur(const RgbImage& picture, int radius);

}  // namespace rotela::logo
