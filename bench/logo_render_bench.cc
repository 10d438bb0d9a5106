// The rendering search of rotela-logo timed in-process, without start-up and
// decoding: one rendering at a few settings, and the whole search, each the
// median of several runs. Prints a checksum of each bitmap, so that two builds
// can be compared for the same output.
// Usage: logo_render_bench PICTURE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logo/fitting.h"
#include "logo/palette.h"
#include "logo/picture.h"
#include "logo/rendering.h"

namespace {

using rotela::logo::IndexedImage;

// Hashes only the pixel values, in order: the palette and the dimensions don't enter it, so
// bitmaps that differ only in those print the same sum.
std::uint64_t checksum(const IndexedImage& bitmap) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (std::uint8_t p : bitmap.pixels) h = (h ^ p) * 1099511628211ull;
  return h;
}

// Calls `work` `runs` times in a row, so whatever it assigns by reference holds the last run's
// result afterwards. `runs` must be at least 1, or there is no time to pick.
template <typename Work>
double medianMs(int runs, Work work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    // The clock is read before push_back runs, so growing the vector is not timed.
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  // Puts just the middle time in its sorted place, which is all the median needs. 9 runs give the
  // fifth smallest; an even count gives the upper of the two middle ones, so 4 runs give the
  // third.
  std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
  return ms[runs / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace rotela::logo;
  if (argc < 2) {
    std::fprintf(stderr, "usage: logo_render_bench PICTURE [RUNS]\n");
    return 2;
  }
  // Zero or a negative RUNS becomes 1, which medianMs relies on.
  const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 9;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  FittedPicture fitted;
  // Decoding is repeated in each run and so is part of this time; the last `fitted` feeds the
  // steps below.
  const double fit_ms = medianMs(runs, [&] {
    fitted = fitPicture(decodePicture(bytes, argv[1]), Fit::letterbox, Scaling::automatic);
  });
  std::printf("decode and fit %48.2f ms\n", fit_ms);
  const double map_ms = medianMs(runs, [&] { const ColourMap map(standardPalette()); });
  std::printf("colour map %52.2f ms\n", map_ms);
  const ColourMap colours(standardPalette());
  const Rendering settings[] = {{1.0, 0}, {1.0, 20000}, {0.5, 5000}, {0.0, 4000}};
  for (const Rendering& r : settings) {
    IndexedImage bitmap;
    const double ms = medianMs(runs, [&] { bitmap = render(fitted.pixels, colours, r); });
    std::printf("render %-44s %7.2f ms  %016llx\n", r.describe().c_str(), ms,
                static_cast<unsigned long long>(checksum(bitmap)));
  }
  const RgbImage whole = fitted.whole();
  RgbImage blurred;
  // Blurred once ahead, so that measure's time below leaves out the blur of the original.
  const double blur_ms = medianMs(runs, [&] { blurred = gaussianBlur(whole, kEyeBlurSigma); });
  std::printf("blur of the picture %43.2f ms\n", blur_ms);
  // Same settings as the second rendering above and the estimate below, so the three figures
  // describe one case.
  const RgbImage rendered = render(fitted.pixels, colours, {1.0, 20000}).toRgb();
  Fidelity fidelity;
  const double measure_ms = medianMs(runs, [&] { fidelity = measure(whole, blurred, rendered); });
  std::printf("measure of a rendering %40.2f ms  %.2f dB\n", measure_ms, fidelity.blurred_psnr_db);
  std::size_t estimate = 0;
  const double estimate_ms = medianMs(runs, [&] {
    estimate = estimateRle4Size(fitted.pixels, colours, {1.0, 20000});
  });
  std::printf("estimate at 100%%, run weight 20,000 %26.2f ms  %zu bytes\n", estimate_ms, estimate);
  FitResult fit;
  const double ms =
      medianMs(runs, [&] { fit = searchFit(fitted, standardPalette(), kMaxLogoBytes); });
  std::printf("search (%zu renderings)                              %7.2f ms  %016llx\n",
              fit.tried.size(), ms, static_cast<unsigned long long>(checksum(fit.bitmap)));
  return 0;
}
