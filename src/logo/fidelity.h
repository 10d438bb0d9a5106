// How faithful a rendering is to its picture, as the eye sees a dithered
// screen from a distance: the PSNR after a Gaussian blur of both.
#pragma once

#include "logo/image.h"

namespace rotela::logo {

/// The sigma of the Gaussian blur that stands for the eye, which sees a
/// dithered screen from a distance.
inline constexpr double kEyeBlurSigma = 1.5;

/// How far a rendering is from the picture.
struct Fidelity {
  /// Peak signal-to-noise ratio over all pixels and channels, in dB (99 when equal).
  double psnr_db = 0;
  /// The same after both are blurred as the eye blurs them; the search takes the highest.
  double blurred_psnr_db = 0;
};

/// `picture` blurred by about a Gaussian of `sigma` pixels (three box blurs), edges repeated.
[[nodiscard]] RgbImage gaussianBlur(const RgbImage& picture, double sigma);

[[nodiscard]] Fidelity measure(const RgbImage& picture, const RgbImage& rendered);
/// The same, with the picture blurred by kEyeBlurSigma already.
[[nodiscard]] Fidelity measure(const RgbImage& picture, const RgbImage& blurred_picture,
                               const RgbImage& rendered);
/// The same, with both blurred already.
[[nodiscard]] Fidelity measureBlurred(const RgbImage& picture, const RgbImage& blurred_picture,
                                      const RgbImage& rendered, const RgbImage& blurred_rendered);

}  // namespace rotela::logo
