#include "logo/fitting.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "logo/bmp.h"
#include "logo/rle.h"

namespace rotela::logo {

Fidelity measure(const RgbImage& picture, const RgbImage& blurred_picture,
                 const RgbImage& rendered) {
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

namespace {

// Runs work(0) to work(count - 1) on as many threads as there are cores; the
// first exception that one raises is raised here once all have stopped.
void inParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  const std::size_t threads =
      std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  std::mutex failed;
  std::exception_ptr failure;
  auto worker = [&] {
    try {
      for (std::size_t i; (i = next++) < count;) work(i);
    } catch (...) {
      const std::lock_guard lock(failed);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

FitResult searchFit(const RgbImage& picture, const Palette& palette, std::size_t limit_bytes,
                    bool measure_all) {
  const std::vector<Rendering>& choices = renderingChoices();
  const ColourMap colours(palette);
  // The picture blurred by each radius the choices use, and by 1 to measure them.
  std::map<int, RgbImage> blurred;
  blurred.emplace(1, RgbImage());
  for (const Rendering& rendering : choices) {
    if (rendering.radius > 0) blurred.emplace(rendering.radius, RgbImage());
  }
  std::vector<int> radii;
  for (const auto& entry : blurred) radii.push_back(entry.first);
  inParallel(radii.size(),
             [&](std::size_t i) { blurred.at(radii[i]) = boxBlur(picture, radii[i]); });
  const RgbImage& blurred_picture = blurred.at(1);

  // Every choice is tried: which is the most faithful shows only once it is made.
  FitResult result;
  result.candidates.resize(choices.size());
  std::vector<IndexedImage> bitmaps(choices.size());
  inParallel(choices.size(), [&](std::size_t i) {
    const Rendering& rendering = choices[i];
    bitmaps[i] =
        render(rendering.radius > 0 ? blurred.at(rendering.radius) : picture, colours, rendering);
    Candidate& candidate = result.candidates[i];
    candidate.rendering = rendering;
    candidate.file_bytes = rle4BmpSize(rle4Size(bitmaps[i]));
    if (candidate.file_bytes <= limit_bytes || measure_all) {
      candidate.fidelity = measure(picture, blurred_picture, bitmaps[i].toRgb());
      candidate.measured = true;
    }
  });

  // The first of equals wins, so the result does not depend on the threads.
  std::optional<std::size_t> smallest;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const Candidate& candidate = result.candidates[i];
    if (candidate.file_bytes <= limit_bytes) {
      if (!result.chosen || candidate.fidelity.blurred_error <
                                result.candidates[*result.chosen].fidelity.blurred_error) {
        result.chosen = i;
      }
    } else if (!smallest || candidate.file_bytes < result.candidates[*smallest].file_bytes) {
      smallest = i;
    }
  }
  result.bitmap = std::move(bitmaps[result.chosen ? *result.chosen : *smallest]);
  return result;
}

}  // namespace rotela::logo
