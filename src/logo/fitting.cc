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

// The blur's passes sum boxes of pixels in whole numbers, exactly, in sums of
// type T; the one division, by the boxes' product, comes at the end. Each
// pass is a plain loop along a row of values, which the compiler turns into
// vector code.

// to[i] += from[i] for the first `n`, in blocks of a fixed length, which the
// compiler makes vector code of at -O2 (a loop of unknown length it leaves as it is).
template <typename In, typename T>
void addInto(T* __restrict to, const In* __restrict from, std::size_t n) {
  constexpr std::size_t kBlock = 16;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    for (std::size_t j = 0; j < kBlock; ++j) to[i + j] += from[i + j];
  }
  for (; i < n; ++i) to[i] += from[i];
}

// One pass along the rows of three channels: each value the sum of the box of
// `width` (odd) pixels around it, edges repeated.
template <typename In, typename T>
void boxAcross(const In* from, T* to, int w, int h, int width) {
  const int r = width / 2;
  const std::size_t n = static_cast<std::size_t>(w) * 3;
  for (int y = 0; y < h; ++y) {
    const In* in = from + y * n;
    T* out = to + y * n;
    std::fill(out, out + n, T{0});
    for (int d = -r; d <= r; ++d) {
      // The pixels whose neighbour d along lies in the row, and those beyond its ends.
      const int lo = std::max(0, -d), hi = std::min(w, w - d);
      addInto(out + lo * 3, in + (lo + d) * 3, static_cast<std::size_t>(hi - lo) * 3);
      for (int x = 0; x < lo; ++x) {
        for (int k = 0; k < 3; ++k) out[x * 3 + k] += in[k];
      }
      for (int x = hi; x < w; ++x) {
        for (int k = 0; k < 3; ++k) out[x * 3 + k] += in[(w - 1) * 3 + k];
      }
    }
  }
}

// The same down the columns: row `y` of `to` the sum of the rows of the box around it.
template <typename In, typename T>
void boxDownRow(const In* from, T* to, int w, int h, int width, int y) {
  const std::size_t n = static_cast<std::size_t>(w) * 3;
  std::fill(to, to + n, T{0});
  for (int d = -(width / 2); d <= width / 2; ++d) {
    const In* in = from + static_cast<std::size_t>(std::clamp(y + d, 0, h - 1)) * n;
    addInto(to, in, n);
  }
}

template <typename In, typename T>
void boxDown(const In* from, T* to, int w, int h, int width) {
  for (int y = 0; y < h; ++y) {
    boxDownRow(from, to + static_cast<std::size_t>(y) * w * 3, w, h, width, y);
  }
}

// Three boxes across and three down, of `widths`, summed in T; the sums of
// the last pass, which need not fit T, are divided a row at a time.
template <typename T>
RgbImage blurByBoxes(const RgbImage& picture, const int (&widths)[3]) {
  const int w = picture.width, h = picture.height;
  std::vector<T> a(picture.rgb.size()), b(picture.rgb.size());
  boxAcross(picture.rgb.data(), a.data(), w, h, widths[0]);
  boxAcross(a.data(), b.data(), w, h, widths[1]);
  boxAcross(b.data(), a.data(), w, h, widths[2]);
  boxDown(a.data(), b.data(), w, h, widths[0]);
  boxDown(b.data(), a.data(), w, h, widths[1]);
  std::uint32_t total = 1;
  for (const int width : widths) total *= static_cast<std::uint32_t>(width * width);
  RgbImage out(w, h);
  const std::size_t n = static_cast<std::size_t>(w) * 3;
  std::vector<std::uint32_t> sums(n);
  const double inverse = 1.0 / (2.0 * total);
  for (int y = 0; y < h; ++y) {
    boxDownRow(a.data(), sums.data(), w, h, widths[2], y);
    std::uint8_t* row = &out.rgb[static_cast<std::size_t>(y) * n];
    // Rounded to the nearest, as sum / total + 0.5 would be, by a product
    // (a division takes many times as long). The nudge up undoes the
    // product's own error where the quotient is whole; where it is not, it
    // lies at least 1 / (2 * total) above a whole number, far beyond the nudge.
    for (std::size_t i = 0; i < n; ++i) {
      row[i] = static_cast<std::uint8_t>(static_cast<double>(2 * sums[i] + total) * inverse + 1e-9);
    }
  }
  return out;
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
  int widths[3];
  for (int pass = 0; pass < 3; ++pass) widths[pass] = pass < smalls ? small : large;
  // 16 bits hold the sums of all passes but the last for the eye's blur (boxes of 3).
  const std::uint64_t largest = 255ull * widths[0] * widths[1] * widths[2] * widths[0] * widths[1];
  return largest <= 0xFFFF ? blurByBoxes<std::uint16_t>(picture, widths)
                           : blurByBoxes<std::uint32_t>(picture, widths);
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

IndexedImage placed(IndexedImage bitmap, const FittedPicture& picture, std::uint8_t background) {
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
// Where the search of the weight starts at full diffusion: most photographs fit near it.
constexpr double kFirstRunWeight = 20000;
// A rendering that fits and is this close below the limit ends the search;
// the weights are aimed a little closer, since their sizes are estimated.
constexpr double kCloseEnough = 0.93;
constexpr double kAim = 0.96;
// The most renderings of a strength, and the most estimates for one weight.
constexpr int kMostSteps = 8;
constexpr int kMostEstimates = 6;
// An estimate this near the size aimed at (in the logarithm of the size) is
// near enough; for the first rendering, whose estimate may be off by more, nearer is no use.
constexpr double kNearEnough = 0.015, kNearEnoughAtFirst = 0.03;
// How fast the size falls with the weight, about: size ~ weight ^ -kUsualPower;
// an estimate on one side only moves the weight by at least this factor (where
// the size hardly changes with the weight, the power would creep).
constexpr double kUsualPower = 0.8;
constexpr double kLeastStep = 1.4;

// The weight at which `logSize` (the logarithm of a size, which falls with
// the weight) is about `aim`: from the weights `known` already (whose sizes
// cost nothing), or else from `start`, by the secant on the logarithms of
// both between the nearest each side.
template <typename LogSize>
double weightFor(double aim, double near_enough, double start, const std::vector<double>& known,
                 LogSize logSize) {
  double light = 0, light_size = 0, heavy = 0, heavy_size = 0;
  double nearest = 0, nearest_off = std::numeric_limits<double>::max();
  // Heavy: the lightest weight small enough; light: the heaviest below it too large.
  auto learn = [&](double weight, double size) {
    if (std::abs(size - aim) < nearest_off) {
      nearest = weight;
      nearest_off = std::abs(size - aim);
    }
    if (size <= aim && (heavy == 0 || weight < heavy)) {
      heavy = weight;
      heavy_size = size;
      if (light >= heavy) light = 0;
    } else if (size > aim && weight > light && (heavy == 0 || weight < heavy)) {
      light = weight;
      light_size = size;
    }
  };
  for (const double weight : known) learn(weight, logSize(weight));
  double weight = start;
  for (int i = 0; i <= kMostEstimates; ++i) {
    if (nearest_off < near_enough) return nearest;
    if (light > 0 && heavy > 0) {
      const double t = std::clamp((light_size - aim) / (light_size - heavy_size), 0.1, 0.9);
      weight = std::exp(std::log(light) + t * (std::log(heavy) - std::log(light)));
    } else if (light > 0) {
      if (light >= kHeaviestRunWeight) return light;
      weight = std::min(kHeaviestRunWeight,
                        light * std::max(kLeastStep, std::exp((light_size - aim) / kUsualPower)));
    } else if (heavy > 0) {
      weight = heavy / std::max(kLeastStep, std::exp((aim - heavy_size) / kUsualPower));
    }
    if (i == kMostEstimates) break;
    learn(weight, logSize(weight));
  }
  return weight;
}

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
  const bool whole = picture.scale == 1 && picture.pixels.width == kLogoWidth &&
                     picture.pixels.height == kLogoHeight;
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
  // The weights are searched on estimates of the size, from a sample of the
  // rows (a picture in blocks is small, and rendered whole); the renderings
  // tell how far off the estimates are, which changes slowly with the weight.
  std::vector<double> weights;  // those estimated, and their logarithms of the size
  std::vector<double> estimates;
  std::vector<std::pair<double, double>> errors;  // a rendering's weight, log(size / estimate)
  auto estimate = [&](double weight) {
    for (std::size_t i = 0; i < weights.size(); ++i) {
      if (weights[i] == weight) return estimates[i];
    }
    const double size = std::log(static_cast<double>(
        whole ? rle4BmpSize(estimateRle4Size(picture.pixels, colours, {diffusion, weight}))
              : renderAt(weight).file_bytes));
    weights.push_back(weight);
    estimates.push_back(size);
    return size;
  };
  // How far off an estimate is: as the renderings nearest each side say, in
  // proportion to the logarithms of the weights between them.
  auto errorAt = [&](double weight) {
    const std::pair<double, double>*below = nullptr, *above = nullptr;
    for (const auto& e : errors) {
      if (e.first <= weight && (!below || e.first > below->first)) below = &e;
      if (e.first >= weight && (!above || e.first < above->first)) above = &e;
    }
    if (!below || !above) return below ? below->second : above ? above->second : 0.0;
    if (below->first == above->first) return below->second;
    const double t = std::log(weight / below->first) / std::log(above->first / below->first);
    return below->second + t * (above->second - below->second);
  };
  const double aim = std::log(kAim * static_cast<double>(limit_bytes));
  auto nextWeight = [&](double from) {
    return weightFor(aim, errors.empty() ? kNearEnoughAtFirst : kNearEnough, from, weights,
                     [&](double weight) { return estimate(weight) + errorAt(weight); });
  };
  // No weight at all beside the first weight searched and rendered: a
  // photograph needs the weight, a drawing often fits without, and then the
  // weight's search is given up.
  double weight = 0;
  Rendered first;
  std::exception_ptr failure;
  std::atomic<bool> settled{false};
  {
    std::jthread beside([&] {
      try {
        weight = weightFor(aim, kNearEnoughAtFirst,
                           kFirstRunWeight * std::max(0.2, diffusion * diffusion), {},
                           [&](double w) { return settled ? aim : estimate(w); });
        if (!settled) first = renderAt(weight);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    if (!whole) {
      if (take(0, renderAt(0))) return search;
    } else if (auto without =
                   renderWithoutRuns(picture.pixels, colours, diffusion,
                                     limit_bytes - std::min(limit_bytes, rle4BmpSize(0)))) {
      const std::size_t file_bytes = rle4BmpSize(rle4Size(*without));
      settled = file_bytes <= limit_bytes;
      if (take(0, {std::move(*without), file_bytes})) return search;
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
  // The renderings keep the weight between the heaviest too large and the
  // lightest that fits, which the estimates may miss.
  double light = 0, heavy = 0;
  for (int step = 0; step < kMostSteps; ++step) {
    Rendered r;
    if (step == 0) {
      r = std::move(first);
    } else {
      weight = nextWeight(weight);
      if (weight <= light || (heavy > 0 && weight >= heavy)) {
        weight = heavy == 0   ? std::min(kHeaviestRunWeight, light * 2)
                 : light == 0 ? heavy / 1.25
                              : std::sqrt(light * heavy);
      }
      r = renderAt(weight);
    }
    errors.emplace_back(weight, std::log(static_cast<double>(r.file_bytes)) - estimate(weight));
    const std::size_t file_bytes = r.file_bytes;
    if (take(weight, std::move(r))) {
      if (file_bytes >= kCloseEnough * static_cast<double>(limit_bytes)) break;
      heavy = weight;
    } else {
      if (weight >= kHeaviestRunWeight) break;
      light = weight;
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
