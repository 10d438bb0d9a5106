#include "logo/fitting.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <latch>
#include <limits>
#include <mutex>
#include <thread>

#include "logo/bmp.h"
#include "logo/rle.h"

namespace rotela::logo {

namespace {

// One pass of a box of `width` (odd) pixels along a row of `count` pixels of
// three channels, edges repeated, from `from` into `to`. The channels are
// summed side by side: each sum waits on its last addition, three do not.
void boxAcross(const float* from, float* to, int count, int width) {
  const int r = width / 2;
  auto at = [&](int i) { return from + static_cast<std::size_t>(std::clamp(i, 0, count - 1)) * 3; };
  float sum[3] = {0, 0, 0};
  for (int d = -r; d <= r; ++d) {
    for (int k = 0; k < 3; ++k) sum[k] += at(d)[k];
  }
  const float scale = 1.0f / static_cast<float>(width);
  for (int i = 0; i < count; ++i) {
    const float* in = at(i + r + 1);
    const float* gone = at(i - r);
    for (int k = 0; k < 3; ++k) {
      to[i * 3 + k] = sum[k] * scale;
      sum[k] += in[k] - gone[k];
    }
  }
}

// The same down the columns of `rows` rows of `stride` values, a whole row at
// a time, so that memory is read in order.
void boxDown(const float* from, float* to, std::size_t stride, int rows, int width) {
  const int r = width / 2;
  auto row = [&](int y) {
    return from + static_cast<std::size_t>(std::clamp(y, 0, rows - 1)) * stride;
  };
  std::vector<float> sums(stride, 0.0f);
  for (int d = -r; d <= r; ++d) {
    const float* in = row(d);
    for (std::size_t i = 0; i < stride; ++i) sums[i] += in[i];
  }
  const float scale = 1.0f / static_cast<float>(width);
  for (int y = 0; y < rows; ++y) {
    float* out = to + static_cast<std::size_t>(y) * stride;
    const float* in = row(y + r + 1);
    const float* gone = row(y - r);
    for (std::size_t i = 0; i < stride; ++i) {
      out[i] = sums[i] * scale;
      sums[i] += in[i] - gone[i];
    }
  }
}

}  // namespace

RgbImage gaussianBlur(const RgbImage& picture, double sigma) {
  // Three boxes whose variances add up to sigma squared stand for the Gaussian.
  const int ideal = static_cast<int>(std::sqrt(4 * sigma * sigma + 1));
  const int small = ideal % 2 ? ideal : ideal - 1, large = small + 2;
  // How many of the three take the smaller box (variance (w*w - 1) / 12 each).
  const int smalls =
      std::clamp(static_cast<int>(std::lround((12 * sigma * sigma - 3 * (large * large - 1.0)) /
                                              ((small * small - 1.0) - (large * large - 1.0)))),
                 0, 3);
  const int w = picture.width, h = picture.height;
  const std::size_t n = picture.rgb.size();
  std::vector<float> a(picture.rgb.begin(), picture.rgb.end()), b(n);
  for (int pass = 0; pass < 3; ++pass) {
    const int width = pass < smalls ? small : large;
    for (int y = 0; y < h; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * w * 3;
      boxAcross(&a[at], &b[at], w, width);
    }
    boxDown(b.data(), a.data(), static_cast<std::size_t>(w) * 3, h, width);
  }
  RgbImage out(w, h);
  for (std::size_t i = 0; i < n; ++i)
    out.rgb[i] = static_cast<std::uint8_t>(std::clamp(a[i] + 0.5f, 0.0f, 255.0f));
  return out;
}

namespace {

double psnrOf(double squares, std::size_t count) {
  const double mse = squares / static_cast<double>(count);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

double squaredDifference(const RgbImage& a, const RgbImage& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
    squares += d * d;
  }
  return squares;
}

}  // namespace

Fidelity measure(const RgbImage& picture, const RgbImage& blurred_picture,
                 const RgbImage& rendered) {
  return measureBlurred(picture, blurred_picture, rendered, gaussianBlur(rendered, kEyeBlurSigma));
}

Fidelity measureBlurred(const RgbImage& picture, const RgbImage& blurred_picture,
                        const RgbImage& rendered, const RgbImage& blurred_rendered) {
  Fidelity f;
  f.psnr_db = psnrOf(squaredDifference(picture, rendered), picture.rgb.size());
  f.blurred_psnr_db =
      psnrOf(squaredDifference(blurred_picture, blurred_rendered), picture.rgb.size());
  return f;
}

Fidelity measure(const RgbImage& picture, const RgbImage& rendered) {
  return measure(picture, gaussianBlur(picture, kEyeBlurSigma), rendered);
}

IndexedImage placed(const IndexedImage& bitmap, const FittedPicture& picture,
                    std::uint8_t background) {
  if (picture.scale == 1 && bitmap.width == kLogoWidth && bitmap.height == kLogoHeight)
    return bitmap;
  IndexedImage out(kLogoWidth, kLogoHeight);
  out.palette = bitmap.palette;
  std::fill(out.pixels.begin(), out.pixels.end(), background);
  const int s = picture.scale;
  for (int y = std::max(0, picture.y); y < std::min(kLogoHeight, picture.y + bitmap.height * s);
       ++y) {
    for (int x = std::max(0, picture.x); x < std::min(kLogoWidth, picture.x + bitmap.width * s);
         ++x) {
      out.pixels[static_cast<std::size_t>(y) * kLogoWidth + x] =
          bitmap.at((x - picture.x) / s, (y - picture.y) / s);
    }
  }
  return out;
}

namespace {

// Runs work(0) to work(count - 1) on at most `threads` threads (0: as many as
// there are cores); the first exception that one raises is raised here once all have stopped.
void inParallel(std::size_t count, std::size_t threads,
                const std::function<void(std::size_t)>& work) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(count, threads);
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

// The strengths of diffusion searched, from full dithering to none (which
// flat pictures take).
constexpr double kDiffusions[] = {1.0, 0.75, 0.5, 0.0};
// The run weight that no picture needs more than: a break in a run then costs
// more than the distance between any two colours.
constexpr double kHeaviestRunWeight = 3 * 255.0 * 255.0 * 4;
// The first weight tried at full diffusion: most photographs fit near it.
constexpr double kFirstRunWeight = 20000;
// The search stops once the logo is this close below the limit, or after so many steps.
constexpr double kCloseEnough = 0.96;
constexpr int kMostSteps = 8;
// How fast the size falls with the weight, about: size ~ weight ^ -kUsualPower.
constexpr double kUsualPower = 0.8;

// The renderings tried at one strength of diffusion, and the bitmap of the
// best that fits, else of the smallest.
struct Search {
  std::vector<Candidate> tried;
  std::size_t kept = 0;  // the index in `tried` of `bitmap`
  IndexedImage bitmap;
};

Search searchWeight(const FittedPicture& picture, const ColourMap& colours, double diffusion,
                    std::size_t limit_bytes, std::uint8_t background) {
  Search search;
  bool fitted = false;
  struct Rendered {
    IndexedImage bitmap;
    std::size_t file_bytes = 0;
  };
  auto renderAt = [&](double weight) {
    Rendered r;
    r.bitmap = placed(render(picture.pixels, colours, {diffusion, weight}), picture, background);
    r.file_bytes = rle4BmpSize(rle4Size(r.bitmap));
    return r;
  };
  auto take = [&](double weight, Rendered r) {
    Candidate c;
    c.rendering = {diffusion, weight};
    c.file_bytes = r.file_bytes;
    const bool fits = c.file_bytes <= limit_bytes;
    // A lighter weight that fits is the better; with none fitting, the smaller.
    const bool keep =
        search.tried.empty() ||
        (fits && (!fitted || weight < search.tried[search.kept].rendering.run_weight)) ||
        (!fitted && !fits && c.file_bytes < search.tried[search.kept].file_bytes);
    search.tried.push_back(c);
    if (keep) {
      search.kept = search.tried.size() - 1;
      search.bitmap = std::move(r.bitmap);
      fitted = fits;
    }
    return fits;
  };
  auto attempt = [&](double weight) { return take(weight, renderAt(weight)); };
  // No weight at all, and the first guess, side by side: a photograph needs
  // the guess, a drawing often fits without.
  double heavy = kFirstRunWeight * std::max(0.2, diffusion * diffusion);
  Rendered guessed;
  std::exception_ptr failure;
  {
    std::jthread beside([&] {
      try {
        guessed = renderAt(heavy);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (picture.scale != 1 || picture.pixels.width != kLogoWidth || picture.pixels.height != kLogoHeight) {
      if (take(0, renderAt(0))) return search;
    } else if (auto whole = renderWithoutRuns(picture.pixels, colours, diffusion,
                                              limit_bytes - std::min(limit_bytes, rle4BmpSize(0)))) {
      const std::size_t file_bytes = rle4BmpSize(rle4Size(*whole));
      if (take(0, {std::move(*whole), file_bytes})) return search;
    } else {
      // Too large already: its size is wanted only if nothing fits (below).
      Candidate c;
      c.rendering = {diffusion, 0};
      c.file_bytes = std::numeric_limits<std::size_t>::max();
      c.cut_short = true;
      search.tried.push_back(c);
    }
  }
  if (failure) std::rethrow_exception(failure);
  // The size falls about as a power of the weight: the weight is searched by
  // the secant on the logarithms of both, kept between one too light and one
  // that fits; the first step assumes the usual power.
  const double target = std::log(kCloseEnough * static_cast<double>(limit_bytes));
  auto logSize = [&] { return std::log(static_cast<double>(search.tried.back().file_bytes)); };
  double light = 0, light_size = logSize();
  bool fits = take(heavy, std::move(guessed));
  double heavy_size = logSize();
  for (int step = 0; step < kMostSteps; ++step) {
    if (fitted &&
        search.tried[search.kept].file_bytes >= kCloseEnough * static_cast<double>(limit_bytes))
      break;
    double next;
    if (!fits) {
      // Too light still: on by the usual power, at least doubled.
      if (heavy >= kHeaviestRunWeight) break;
      next = std::min(kHeaviestRunWeight,
                      heavy * std::max(2.0, std::exp((heavy_size - target) / kUsualPower)));
      light = heavy;
      light_size = heavy_size;
    } else if (light == 0) {
      next = heavy / std::max(1.25, std::exp((target - heavy_size) / kUsualPower));
    } else {
      const double t = std::clamp((light_size - target) / (light_size - heavy_size), 0.1, 0.9);
      next = std::exp(std::log(light) + t * (std::log(heavy) - std::log(light)));
    }
    const bool next_fits = attempt(next);
    const double next_size = logSize();
    if (!fits) {
      heavy = next;
      heavy_size = next_size;
      fits = next_fits;
    } else if (next_fits) {
      heavy = next;
      heavy_size = next_size;
    } else {
      light = next;
      light_size = next_size;
    }
  }
  if (!fitted && search.tried.front().cut_short) {
    // Nothing fits, so the smallest is kept, the first of equals: the
    // rendering without runs must be measured whole after all.
    Rendered r = renderAt(0);
    search.tried.front().file_bytes = r.file_bytes;
    search.tried.front().cut_short = false;
    if (r.file_bytes <= search.tried[search.kept].file_bytes) {
      search.kept = 0;
      search.bitmap = std::move(r.bitmap);
    }
  }
  return search;
}

}  // namespace

FitResult searchFit(const FittedPicture& picture, const Palette& palette, std::size_t limit_bytes,
                    std::size_t threads) {
  const ColourMap colours(palette);
  const std::uint8_t background = colours(0, 0, 0);
  const RgbImage whole = picture.whole();
  // The picture's blur is wanted only when the first search ends, so it is
  // made beside the searches, as one more piece of work.
  constexpr std::size_t kStrengths = std::size(kDiffusions);
  RgbImage blurred;
  std::latch blurred_made(1);
  std::vector<Search> searches(kStrengths);
  inParallel(kStrengths + 1, threads, [&](std::size_t i) {
    if (i == 0) {
      // Counted down also when the blur fails, so that no search waits for ever.
      const struct Done {
        std::latch& made;
        ~Done() { made.count_down(); }
      } done{blurred_made};
      blurred = gaussianBlur(whole, kEyeBlurSigma);
      return;
    }
    Search& search = searches[i - 1];
    search = searchWeight(picture, colours, kDiffusions[i - 1], limit_bytes, background);
    Candidate& kept = search.tried[search.kept];
    if (kept.file_bytes <= limit_bytes) {
      const RgbImage rendered = search.bitmap.toRgb();
      const RgbImage blurred_rendered = gaussianBlur(rendered, kEyeBlurSigma);
      blurred_made.wait();
      if (blurred.rgb.empty()) return;  // the blur failed, which is raised
      kept.fidelity = measureBlurred(whole, blurred, rendered, blurred_rendered);
      kept.measured = true;
    }
  });
  // In the fixed order of the strengths, the first of equals winning, so the
  // threads do not decide.
  FitResult result;
  std::optional<std::size_t> chosen, smallest;
  for (std::size_t i = 0; i < kStrengths; ++i) {
    const Candidate& kept = searches[i].tried[searches[i].kept];
    if (kept.measured &&
        (!chosen || kept.fidelity.blurred_psnr_db >
                        searches[*chosen].tried[searches[*chosen].kept].fidelity.blurred_psnr_db)) {
      chosen = i;
    }
    if (!smallest ||
        kept.file_bytes < searches[*smallest].tried[searches[*smallest].kept].file_bytes)
      smallest = i;
  }
  for (std::size_t i = 0; i < kStrengths; ++i) {
    if (chosen == i) result.chosen = result.tried.size() + searches[i].kept;
    result.tried.insert(result.tried.end(), searches[i].tried.begin(), searches[i].tried.end());
  }
  result.bitmap = std::move(searches[chosen ? *chosen : *smallest].bitmap);
  return result;
}

}  // namespace rotela::logo
