#include "logo/fitting.h"

#include <cmath>

#include "logo/bmp.h"
#include "logo/rle.h"

namespace rotela::logo {

Fidelity measure(const RgbImage& picture, const RgbImage& blurred_picture, const RgbImage& rendered) {
  double squares = 0;
  for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
    const double d = static_cast<double>(picture.rgb[i]) - rendered.rgb[i];
    squares += d * d;
  }
  const RgbImage blurred = boxBlur(rendered, 1);
  double distances = 0;
  for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = static_cast<double>(blurred_picture.rgb[i * 3 + k]) - blurred.rgb[i * 3 + k];
      sum += d * d;
    }
    distances += std::sqrt(sum);
  }
  Fidelity f;
  const double mse = squares / static_cast<double>(picture.rgb.size());
  f.psnr_db = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  f.blurred_error = distances / static_cast<double>(picture.pixelCount());
  return f;
}

Fidelity measure(const RgbImage& picture, const RgbImage& rendered) {
  return measure(picture, boxBlur(picture, 1), rendered);
}

FitResult searchFit(const RgbImage& picture, const Palette& palette, std::size_t limit_bytes,
                    bool measure_all) {
  FitResult result;
  const RgbImage blurred_picture = boxBlur(picture, 1);
  std::optional<std::size_t> smallest;
  IndexedImage smallest_bitmap;
  for (const Rendering& rendering : renderingChoices()) {
    IndexedImage bitmap = render(picture, palette, rendering);
    Candidate candidate{rendering, rle4BmpSize(rle4Size(bitmap)), {}, false};
    const bool fits = candidate.file_bytes <= limit_bytes;
    if (fits || measure_all) {
      candidate.fidelity = measure(picture, blurred_picture, bitmap.toRgb());
      candidate.measured = true;
    }
    const std::size_t index = result.candidates.size();
    result.candidates.push_back(candidate);
    if (fits && (!result.chosen ||
                 candidate.fidelity.blurred_error < result.candidates[*result.chosen].fidelity.blurred_error)) {
      result.chosen = index;
      result.bitmap = std::move(bitmap);
    } else if (!result.chosen &&
               (!smallest || candidate.file_bytes < result.candidates[*smallest].file_bytes)) {
      smallest = index;
      smallest_bitmap = std::move(bitmap);
    }
  }
  if (!result.chosen) result.bitmap = std::move(smallest_bitmap);
  return result;
}

}  // namespace rotela::logo
