#include "logo/rendering.h"

#include <algorithm>
#include <cmath>

#include "logo/logo_check.h"
#include "logo/rle.h"

namespace rotela::logo {
namespace {

// The rendering counts in whole numbers: a colour level is kLevel units, and
// a strength of diffusion is a whole number of sixteenths, as the
// Floyd-Steinberg shares are (7, 3, 5 and 1 sixteenths). Whole numbers keep
// the chain that each pixel waits on (the error passed on to the next) short.
constexpr int kLevelShift = 12, kLevel = 1 << kLevelShift;
// How far the error carried into a pixel may take its wanted colour beyond
// the colour cube: without a bound, the error that runs hold back would pile
// up and burst out as a streak of another colour.
constexpr int kSlack = 48;
// How many rows a rendering that may be cut short renders between looks at its size.
constexpr int kRowsBetweenChecks = 32;
// The sample of rows whose size estimates a rendering's: so many bands of so
// many rows spread over the picture, each rendered after a few more rows above
// it, by which its error and runs have become what the whole rendering has there.
constexpr int kSampleBands = 10, kSampleRows = 8, kLeadRows = 4;

}  // namespace

std::string Rendering::describe() const {
  std::string text =
      diffusion > 0 ? "error diffusion at " + std::to_string(std::lround(diffusion * 100)) + "%"
                    : std::string("nearest colour");
  if (run_weight > 0)
    text += ", run weight " + withCommas(static_cast<std::size_t>(std::lround(run_weight)));
  return text;
}

namespace {

// The palette's colours, a channel an array, for the distances of the
// rendering's inner loop.
struct PaletteLevels {
  int r[16] = {}, g[16] = {}, b[16] = {};
  explicit PaletteLevels(const Palette& palette) {
    for (std::size_t i = 0; i < palette.size() && i < 16; ++i) {
      r[i] = palette[i].r;
      g[i] = palette[i].g;
      b[i] = palette[i].b;
    }
  }
  // The squared distance of `want` (levels, which may lie beyond the cube) to colour i.
  [[nodiscard]] int distance2(const int want[3], std::uint8_t i) const {
    const int dr = want[0] - r[i], dg = want[1] - g[i], db = want[2] - b[i];
    return dr * dr + dg * dg + db * db;
  }
};

// One row of the rendering, by `kDir`. `kRuns` says whether runs are
// weighed, so that the loop without them carries no test of it. The error
// passed on to the next pixel stays in registers: it is the chain that each
// pixel waits on. Colours and errors are in units of 1 / kLevel of a
// level; `sixteenths` is the strength of diffusion.
template <bool kRuns, int kDir>
void renderRow(const std::uint8_t* picture_row, std::uint8_t* row, int w, const int* here,
               int* next, const ColourMap::Lookup colours, const PaletteLevels& palette,
               int sixteenths, int weight) {
  int ahead[3] = {0, 0, 0};
  for (int step = 0; step < w; ++step) {
    const int x = kDir > 0 ? step : w - 1 - step;
    const std::uint8_t* in = picture_row + x * 3;
    const int* carried = here + (x + 1) * 3;
    int want[3], level[3];
    for (int k = 0; k < 3; ++k) {
      want[k] = std::clamp(in[k] * kLevel + carried[k] + ahead[k], -kSlack * kLevel,
                           (255 + kSlack) * kLevel);
      level[k] = (want[k] + kLevel / 2) >> kLevelShift;  // rounded, beyond the cube too
    }
    const std::uint8_t nearest = colours(std::clamp(level[0], 0, 255), std::clamp(level[1], 0, 255),
                                         std::clamp(level[2], 0, 255));
    std::uint8_t index = nearest;
    if constexpr (kRuns) {
      // The run goes on when this pixel repeats the one two back (a row's
      // runs read the same both ways); a break costs `weight`. Weighed
      // without a branch: which wins is as good as random in a dithered area.
      // (A pixel is not given the colour above it: that copies a pattern down
      // row after row, into a letterbox's black too, and a small change of
      // the weight turns such a copy on or off.)
      const int bound = palette.distance2(level, nearest) + weight;
      const std::uint8_t run = step >= 2 ? row[x - 2 * kDir] : nearest;
      const bool runs_on = step >= 2 && palette.distance2(level, run) <= bound;
      index = runs_on ? run : nearest;
    }
    row[x] = index;
    const int got[3] = {palette.r[index], palette.g[index], palette.b[index]};
    int* below = next + (x + 1) * 3;
    for (int k = 0; k < 3; ++k) {
      // Shifts, which round down: a bias of half a unit, 1/8192 of a level.
      const int e = (want[k] - got[k] * kLevel) * sixteenths >> 4;
      ahead[k] = e * 7 >> 4;
      below[k - 3 * kDir] += e * 3 >> 4;
      below[k] += e * 5 >> 4;
      below[k + 3 * kDir] += e >> 4;
    }
  }
}

// Renders rows `first` to `end` - 1 of `picture` into `out`, whose first row
// is `first`; after every few rows asks go_on(rows done), and stops (false)
// when it says no.
template <bool kRuns, typename GoOn>
bool renderRows(const RgbImage& picture, int first, int end, std::uint8_t* out,
                const ColourMap& colours, int sixteenths, int weight, GoOn go_on) {
  const int w = picture.width;
  const PaletteLevels palette(colours.palette());
  // The error carried to this row and the next, three channels a pixel, with a
  // pixel of margin each side.
  std::vector<int> here((w + 2) * 3, 0), next((w + 2) * 3, 0);
  for (int y = first; y < end; ++y) {
    std::fill(next.begin(), next.end(), 0);
    const std::uint8_t* picture_row = &picture.rgb[static_cast<std::size_t>(y) * w * 3];
    std::uint8_t* row = out + static_cast<std::size_t>(y - first) * w;
    // Serpentine, so no drift to one side.
    if (y % 2 == 0) {
      renderRow<kRuns, 1>(picture_row, row, w, here.data(), next.data(), colours.lookup(), palette,
                          sixteenths, weight);
    } else {
      renderRow<kRuns, -1>(picture_row, row, w, here.data(), next.data(), colours.lookup(), palette,
                           sixteenths, weight);
    }
    std::swap(here, next);
    if ((y - first + 1) % kRowsBetweenChecks == 0 && !go_on(y - first + 1)) return false;
  }
  return true;
}

// A strength of diffusion in whole sixteenths.
int sixteenthsOf(double diffusion) {
  return static_cast<int>(std::lround(std::clamp(diffusion, 0.0, 1.0) * 16));
}

// Renders rows `first` to `end` - 1 of `picture` into `out` by `rendering`.
void renderBand(const RgbImage& picture, int first, int end, std::uint8_t* out,
                const ColourMap& colours, const Rendering& rendering) {
  const int weight = static_cast<int>(std::lround(rendering.run_weight));
  auto always = [](int) { return true; };
  if (weight > 0) {
    (void)renderRows<true>(picture, first, end, out, colours, sixteenthsOf(rendering.diffusion),
                           weight, always);
  } else {
    (void)renderRows<false>(picture, first, end, out, colours, sixteenthsOf(rendering.diffusion), 0,
                            always);
  }
}

}  // namespace

IndexedImage render(const RgbImage& picture, const ColourMap& colours, const Rendering& rendering) {
  IndexedImage out(picture.width, picture.height);
  out.palette = colours.palette();
  renderBand(picture, 0, picture.height, out.pixels.data(), colours, rendering);
  return out;
}

std::size_t estimateRle4Size(const RgbImage& picture, const ColourMap& colours,
                             const Rendering& rendering) {
  const int w = picture.width, h = picture.height;
  if (h < 2 * kSampleBands * (kLeadRows + kSampleRows)) {
    return rle4Size(render(picture, colours, rendering));
  }
  IndexedImage band(w, kLeadRows + kSampleRows), counted(w, kSampleRows);
  std::size_t bytes = 0;
  for (int b = 0; b < kSampleBands; ++b) {
    const int first = (h - kLeadRows - kSampleRows) * b / (kSampleBands - 1);
    renderBand(picture, first, first + band.height, band.pixels.data(), colours, rendering);
    std::copy(band.pixels.end() - static_cast<std::ptrdiff_t>(counted.pixels.size()),
              band.pixels.end(), counted.pixels.begin());
    bytes += rle4Size(counted);
  }
  return bytes * static_cast<std::size_t>(h) / (kSampleBands * kSampleRows);
}

std::optional<IndexedImage> renderWithoutRuns(const RgbImage& picture, const ColourMap& colours,
                                              double diffusion, std::size_t most_stream_bytes) {
  IndexedImage out(picture.width, picture.height);
  out.palette = colours.palette();
  // The stream's size counted a band of rows at a time: each row's codes are
  // its own, so the rows so far never take more than the whole.
  std::size_t stream_bytes = 0;
  int counted = 0;
  auto fits = [&](int rows) {
    IndexedImage band(picture.width, rows - counted);
    const auto from = out.pixels.begin() + static_cast<std::ptrdiff_t>(counted) * picture.width;
    std::copy(from, from + static_cast<std::ptrdiff_t>(band.pixels.size()), band.pixels.begin());
    stream_bytes += rle4Size(band);
    counted = rows;
    return stream_bytes <= most_stream_bytes;
  };
  if (!renderRows<false>(picture, 0, picture.height, out.pixels.data(), colours,
                         sixteenthsOf(diffusion), 0, fits)) {
    return std::nullopt;
  }
  if (counted < picture.height && !fits(picture.height)) return std::nullopt;
  return out;
}

}  // namespace rotela::logo
