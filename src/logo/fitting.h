// The fitting search: every rendering choice, measured against the picture,
// and the most faithful one whose logo fits the size limit.
#pragma once

#include <optional>
#include <vector>

#include "logo/image.h"
#include "logo/rendering.h"

namespace rotela::logo {

/// How far a rendering is from the picture.
struct Fidelity {
  /// Peak signal-to-noise ratio over all pixels and channels, in dB (99 when equal).
  double psnr_db = 0;
  /// The mean RGB distance of pixels after both are blurred over 3x3, as the
  /// eye sees a dithered screen; the search takes the smallest.
  double blurred_error = 0;
};

[[nodiscard]] Fidelity measure(const RgbImage& picture, const RgbImage& rendered);
/// The same, with the picture blurred over 3x3 already.
[[nodiscard]] Fidelity measure(const RgbImage& picture, const RgbImage& blurred_picture,
                               const RgbImage& rendered);

struct Candidate {
  Rendering rendering;
  std::size_t file_bytes = 0;  ///< the size of its logo file
  Fidelity fidelity;           ///< measured only for a choice that fits (or when asked)
  bool measured = false;
};

struct FitResult {
  std::vector<Candidate> candidates;  ///< in the order of renderingChoices()
  /// The most faithful candidate that fits; none when none does.
  std::optional<std::size_t> chosen;
  IndexedImage bitmap;  ///< the chosen rendering (or, with none, the smallest)
};

/// Tries every choice on `picture` (640x480 already) with `palette`; the one of
/// the smallest blurred error among those of at most `limit_bytes` is chosen.
/// With `measure_all`, also the ones too large are measured.
[[nodiscard]] FitResult searchFit(const RgbImage& picture, const Palette& palette,
                                  std::size_t limit_bytes, bool measure_all = false);

}  // namespace rotela::logo
