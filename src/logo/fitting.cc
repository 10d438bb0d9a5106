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
constexpr double kNearEnough = 0.015, kNearEnoughAtFirst = 0.05;
// How far a rendering's size is above its estimate from a sample, as a rule
// (the sample's bands begin without the runs that reach into them from the
// left), until a rendering says: the logarithm of 1.08.
constexpr double kUsualEstimateError = 0.077;
// A strength whose rendering so far is this much less faithful (blurred PSNR,
// in dB) than one that fits is given up: a lighter weight gains less.
constexpr double kHopeless = 1.5;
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

// The search of the run weight at one strength of diffusion: the renderings
// tried, and the bitmap of the best that fits, else of the smallest. It is
// begun (the rendering without runs, and the first weight) and then carried
// on, so that strengths that cannot win are not carried on.
class WeightSearch {
 public:
  WeightSearch(const FittedPicture& picture, const ColourMap& colours, double diffusion,
               std::size_t limit_bytes, std::uint8_t background)
      : picture_(picture),
        colours_(colours),
        diffusion_(diffusion),
        limit_bytes_(limit_bytes),
        background_(background),
        whole_(picture.scale == 1 && picture.pixels.width == kLogoWidth &&
               picture.pixels.height == kLogoHeight),
        aim_(std::log(kAim * static_cast<double>(limit_bytes))) {}

  /// The rendering without runs beside the first weight searched and
  /// rendered: a photograph needs the weight, a drawing often fits without,
  /// and then the weight's search is given up.
  void begin() {
    Rendered first;
    std::exception_ptr failure;
    std::atomic<bool> settled{false};
    {
      std::jthread beside([&] {
        try {
          weight_ = weightFor(aim_, kNearEnoughAtFirst,
                              kFirstRunWeight * std::max(0.2, diffusion_ * diffusion_), {},
                              [&](double w) { return settled ? aim_ : estimate(w) + errorAt(w); });
          if (!settled) first = renderAt(weight_);
        } catch (...) {
          failure = std::current_exception();
        }
      });
      if (!whole_) {
        done_ = take(0, renderAt(0));
      } else if (auto without =
                     renderWithoutRuns(picture_.pixels, colours_, diffusion_,
                                       limit_bytes_ - std::min(limit_bytes_, rle4BmpSize(0)))) {
        const std::size_t file_bytes = rle4BmpSize(rle4Size(*without));
        settled = file_bytes <= limit_bytes_;
        done_ = take(0, {std::move(*without), file_bytes});
      } else {
        // Too large already: its size is wanted only if nothing fits (finish).
        Candidate c;
        c.rendering = {diffusion_, 0};
        c.file_bytes = std::numeric_limits<std::size_t>::max();
        c.cut_short = true;
        tried_.push_back(c);
      }
    }
    if (failure) std::rethrow_exception(failure);
    if (!done_) step(std::move(first));
  }

  /// Renders the weights that the estimates give next until one fits close
  /// below the limit, or the steps run out.
  void carryOn() {
    for (int steps = 1; !done_ && steps < kMostSteps; ++steps) {
      weight_ = nextWeight(weight_);
      // The renderings keep the weight between the heaviest too large and
      // the lightest that fits, which the estimates may miss.
      if (weight_ <= light_ || (heavy_ > 0 && weight_ >= heavy_)) {
        weight_ = heavy_ == 0   ? std::min(kHeaviestRunWeight, light_ * 2)
                  : light_ == 0 ? heavy_ / 1.25
                                : std::sqrt(light_ * heavy_);
      }
      step(renderAt(weight_));
    }
  }

  /// When nothing fits, the smallest is kept, the first of equals: the
  /// rendering without runs must be measured whole after all.
  void finish() {
    if (fitted_ || !tried_.front().cut_short) return;
    Rendered r = renderAt(0);
    tried_.front().file_bytes = r.file_bytes;
    tried_.front().cut_short = false;
    if (r.file_bytes <= tried_[kept_].file_bytes) {
      kept_ = 0;
      bitmap_ = std::move(r.bitmap);
    }
  }

  [[nodiscard]] std::vector<Candidate>& tried() { return tried_; }
  [[nodiscard]] Candidate& kept() { return tried_[kept_]; }
  [[nodiscard]] std::size_t keptIndex() const { return kept_; }
  [[nodiscard]] IndexedImage& bitmap() { return bitmap_; }

 private:
  struct Rendered {
    IndexedImage bitmap;
    std::size_t file_bytes = 0;
  };

  Rendered renderAt(double weight) const {
    Rendered r;
    r.bitmap =
        placed(render(picture_.pixels, colours_, {diffusion_, weight}), picture_, background_);
    r.file_bytes = rle4BmpSize(rle4Size(r.bitmap));
    return r;
  }

  // Adds a rendering to those tried; whether it fits.
  bool take(double weight, Rendered r) {
    Candidate c;
    c.rendering = {diffusion_, weight};
    c.file_bytes = r.file_bytes;
    const bool fits = c.file_bytes <= limit_bytes_;
    // A lighter weight that fits is the better; with none fitting, the smaller.
    const bool keep = tried_.empty() ||
                      (fits && (!fitted_ || weight < tried_[kept_].rendering.run_weight)) ||
                      (!fitted_ && !fits && c.file_bytes < tried_[kept_].file_bytes);
    tried_.push_back(c);
    if (keep) {
      kept_ = tried_.size() - 1;
      bitmap_ = std::move(r.bitmap);
      fitted_ = fits;
    }
    return fits;
  }

  // Takes the rendering at weight_, and learns from it how far off the estimates are.
  void step(Rendered r) {
    errors_.emplace_back(weight_, std::log(static_cast<double>(r.file_bytes)) - estimate(weight_));
    const std::size_t file_bytes = r.file_bytes;
    if (take(weight_, std::move(r))) {
      done_ = file_bytes >= kCloseEnough * static_cast<double>(limit_bytes_);
      heavy_ = weight_;
    } else {
      done_ = weight_ >= kHeaviestRunWeight;
      light_ = weight_;
    }
  }

  // The weights are searched on estimates of the size, from a sample of the
  // rows (a picture in blocks is small, and rendered whole); the renderings
  // tell how far off the estimates are, which changes slowly with the weight.
  double estimate(double weight) {
    for (std::size_t i = 0; i < weights_.size(); ++i) {
      if (weights_[i] == weight) return estimates_[i];
    }
    const double size = std::log(static_cast<double>(
        whole_ ? rle4BmpSize(estimateRle4Size(picture_.pixels, colours_, {diffusion_, weight}))
               : renderAt(weight).file_bytes));
    weights_.push_back(weight);
    estimates_.push_back(size);
    return size;
  }

  // How far off an estimate is: as the renderings nearest each side say, in
  // proportion to the logarithms of the weights between them.
  [[nodiscard]] double errorAt(double weight) const {
    const std::pair<double, double>*below = nullptr, *above = nullptr;
    for (const auto& e : errors_) {
      if (e.first <= weight && (!below || e.first > below->first)) below = &e;
      if (e.first >= weight && (!above || e.first < above->first)) above = &e;
    }
    if (!below || !above) {
      return below    ? below->second
             : above  ? above->second
             : whole_ ? kUsualEstimateError
                      : 0.0;  // a picture in blocks is rendered whole for its estimate
    }
    if (below->first == above->first) return below->second;
    const double t = std::log(weight / below->first) / std::log(above->first / below->first);
    return below->second + t * (above->second - below->second);
  }

  double nextWeight(double from) {
    return weightFor(aim_, errors_.empty() ? kNearEnoughAtFirst : kNearEnough, from, weights_,
                     [&](double weight) { return estimate(weight) + errorAt(weight); });
  }

  const FittedPicture& picture_;
  const ColourMap& colours_;
  const double diffusion_;
  const std::size_t limit_bytes_;
  const std::uint8_t background_;
  const bool whole_;  // the picture is the logo's own pixels, whose sizes are estimated
  const double aim_;  // the logarithm of the size aimed at
  std::vector<Candidate> tried_;
  std::size_t kept_ = 0;  // the index in tried_ of bitmap_
  IndexedImage bitmap_;
  bool fitted_ = false;           // bitmap_ fits
  bool done_ = false;             // nothing more to try
  double weight_ = 0;             // the last weight rendered
  double light_ = 0, heavy_ = 0;  // the heaviest too large and the lightest that fits, so far
  std::vector<double> weights_, estimates_;  // those estimated, and their logarithms of the size
  std::vector<std::pair<double, double>> errors_;  // a rendering's weight, log(size / estimate)
};

}  // namespace

FitResult searchFit(const FittedPicture& picture, const Palette& palette, std::size_t limit_bytes,
                    std::size_t threads) {
  const ColourMap colours(palette);
  const std::uint8_t background = colours(0, 0, 0);
  const RgbImage whole = picture.whole();
  constexpr std::size_t kStrengths = std::size(kDiffusions);
  std::vector<WeightSearch> searches;
  for (const double diffusion : kDiffusions) {
    searches.emplace_back(picture, colours, diffusion, limit_bytes, background);
  }
  // How faithful each strength's last rendering is, which its own search can
  // better by a little at most.
  std::vector<Fidelity> outlook(kStrengths);
  RgbImage blurred;
  std::latch blurred_made(1);
  auto measureKept = [&](std::size_t i) {
    const RgbImage rendered = searches[i].bitmap().toRgb();
    const RgbImage blurred_rendered = gaussianBlur(rendered, kEyeBlurSigma);
    blurred_made.wait();
    if (blurred.rgb.empty()) return;  // the blur failed, which is raised
    outlook[i] = measureBlurred(whole, blurred, rendered, blurred_rendered);
    Candidate& kept = searches[i].kept();
    if (kept.file_bytes <= limit_bytes) {
      kept.fidelity = outlook[i];
      kept.measured = true;
    }
  };
  // Every strength begun, and the picture's blur made beside them, as one
  // more piece of work.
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
    searches[i - 1].begin();
    measureKept(i - 1);
  });
  // A strength is carried on unless its rendering so far is far less
  // faithful than one that fits already: its search cannot win then. What
  // all the strengths found decides, in their fixed order, so the threads do not.
  double best_fitting = -1;
  for (WeightSearch& search : searches) {
    if (search.kept().measured)
      best_fitting = std::max(best_fitting, search.kept().fidelity.blurred_psnr_db);
  }
  std::vector<std::size_t> going_on;
  for (std::size_t i = 0; i < kStrengths; ++i) {
    if (outlook[i].blurred_psnr_db + kHopeless >= best_fitting) going_on.push_back(i);
  }
  inParallel(going_on.size(), threads, [&](std::size_t n) {
    WeightSearch& search = searches[going_on[n]];
    const std::size_t kept = search.keptIndex();
    search.carryOn();
    search.finish();
    if (search.keptIndex() != kept) measureKept(going_on[n]);
  });
  // In the fixed order of the strengths, the first of equals winning.
  FitResult result;
  std::optional<std::size_t> chosen, smallest;
  for (std::size_t i = 0; i < kStrengths; ++i) {
    const Candidate& kept = searches[i].kept();
    if (kept.measured && (!chosen || kept.fidelity.blurred_psnr_db >
                                         searches[*chosen].kept().fidelity.blurred_psnr_db)) {
      chosen = i;
    }
    if (!smallest || kept.file_bytes < searches[*smallest].kept().file_bytes) smallest = i;
  }
  for (std::size_t i = 0; i < kStrengths; ++i) {
    if (chosen == i) result.chosen = result.tried.size() + searches[i].keptIndex();
    result.tried.insert(result.tried.end(), searches[i].tried().begin(), searches[i].tried().end());
  }
  result.bitmap = std::move(searches[chosen ? *chosen : *smallest].bitmap());
  return result;
}

}  // namespace rotela::logo
