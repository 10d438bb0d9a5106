#include "logo/rendering.h"

#include <algorithm>
#include <cmath>

#include "logo/logo_check.h"

namespace rotela::logo {
namespace {

// How far the error carried into a pixel may take its wanted colour beyond
// the colour cube: without a bound, the error that runs hold back would pile
// up and burst out as a streak of another colour.
constexpr float kSlack = 48;

int clampByte(float value) {
  return value <= 0 ? 0 : value >= 255 ? 255 : static_cast<int>(value + 0.5f);
}

float distance2(const float want[3], const Rgb& c) {
  const float dr = want[0] - c.r, dg = want[1] - c.g, db = want[2] - c.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

std::string Rendering::describe() const {
  std::string text = diffusion > 0 ? "error diffusion at " + std::to_string(std::lround(diffusion * 100)) + "%"
                                   : std::string("nearest colour");
  if (run_weight > 0) text += ", run weight " + withCommas(static_cast<std::size_t>(std::lround(run_weight)));
  return text;
}

IndexedImage render(const RgbImage& picture, const ColourMap& colours, const Rendering& rendering) {
  const int w = picture.width, h = picture.height;
  const Palette& palette = colours.palette();
  IndexedImage out(w, h);
  out.palette = palette;
  const float amount = static_cast<float>(rendering.diffusion);
  const float weight = static_cast<float>(rendering.run_weight);
  // The error carried to this row and the next, three channels a pixel, with a
  // pixel of margin each side.
  std::vector<float> here((w + 2) * 3, 0), next((w + 2) * 3, 0);
  for (int y = 0; y < h; ++y) {
    std::fill(next.begin(), next.end(), 0.0f);
    const bool rightward = y % 2 == 0;  // serpentine, so no drift to one side
    const int dir = rightward ? 1 : -1;
    std::uint8_t* row = &out.pixels[static_cast<std::size_t>(y) * w];
    for (int step = 0; step < w; ++step) {
      const int x = rightward ? step : w - 1 - step;
      const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
      float want[3];
      for (int k = 0; k < 3; ++k) {
        want[k] = std::clamp(picture.rgb[at + k] + here[(x + 1) * 3 + k], -kSlack, 255 + kSlack);
      }
      std::uint8_t index = colours(clampByte(want[0]), clampByte(want[1]), clampByte(want[2]));
      // The run goes on when this pixel repeats the one two back (a row's
      // runs read the same both ways); a break costs `weight`.
      if (weight > 0 && step >= 2) {
        const std::uint8_t run = row[x - 2 * dir];
        if (run != index && distance2(want, palette[run]) <= distance2(want, palette[index]) + weight) {
          index = run;
        }
      }
      // A pixel that breaks its run anyway takes the colour above it when that
      // is nearly as close: the runs of neighbouring rows then end together,
      // and do not lie as streaks.
      if (weight > 0 && y > 0 && (step < 2 || index != row[x - 2 * dir])) {
        const std::uint8_t above = row[x - w];
        if (above != index && distance2(want, palette[above]) <= distance2(want, palette[index]) + weight) {
          index = above;
        }
      }
      row[x] = index;
      const Rgb c = palette[index];
      const float got[3] = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
      for (int k = 0; k < 3; ++k) {
        const float e = (want[k] - got[k]) * amount;
        here[(x + 1 + dir) * 3 + k] += e * 7 / 16;
        next[(x + 1 - dir) * 3 + k] += e * 3 / 16;
        next[(x + 1) * 3 + k] += e * 5 / 16;
        next[(x + 1 + dir) * 3 + k] += e * 1 / 16;
      }
    }
    std::swap(here, next);
  }
  return out;
}

}  // namespace rotela::logo
