#include "logo/rendering.h"

#include <algorithm>
#include <cmath>

#include "logo/palette.h"

namespace rotela::logo {
namespace {

constexpr int kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};
// The step between neighbouring levels of the VGA palette's channels.
constexpr double kPaletteStep = 128;

// Rounded half away from zero, as lround, without its call.
int clampByte(double value) {
  return value <= 0 ? 0 : value >= 255 ? 255 : static_cast<int>(value + 0.5);
}

IndexedImage nearest(const RgbImage& picture, const ColourMap& colours) {
  IndexedImage out(picture.width, picture.height);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = colours(picture.rgb[i * 3], picture.rgb[i * 3 + 1], picture.rgb[i * 3 + 2]);
  }
  return out;
}

IndexedImage diffuse(const RgbImage& picture, const ColourMap& colours, double amount) {
  const int w = picture.width, h = picture.height;
  IndexedImage out(w, h);
  // The error carried to this row and the next, three channels a pixel, with a
  // pixel of margin each side.
  std::vector<float> here((w + 2) * 3, 0), next((w + 2) * 3, 0);
  for (int y = 0; y < h; ++y) {
    std::fill(next.begin(), next.end(), 0.0f);
    const bool rightward = y % 2 == 0;  // serpentine, so no drift to one side
    for (int step = 0; step < w; ++step) {
      const int x = rightward ? step : w - 1 - step;
      const int dir = rightward ? 1 : -1;
      const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 3;
      float want[3];
      for (int k = 0; k < 3; ++k) want[k] = picture.rgb[at + k] + here[(x + 1) * 3 + k];
      const std::uint8_t index =
          colours(clampByte(want[0]), clampByte(want[1]), clampByte(want[2]));
      out.pixels[static_cast<std::size_t>(y) * w + x] = index;
      const Rgb c = colours.palette()[index];
      const float got[3] = {static_cast<float>(c.r), static_cast<float>(c.g),
                            static_cast<float>(c.b)};
      for (int k = 0; k < 3; ++k) {
        const float e = static_cast<float>((want[k] - got[k]) * amount);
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

IndexedImage ordered(const RgbImage& picture, const ColourMap& colours, double amount) {
  IndexedImage out(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double offset = ((kBayer8[y % 8][x % 8] + 0.5) / 64.0 - 0.5) * kPaletteStep * amount;
      const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
      out.pixels[i] = colours(clampByte(picture.rgb[i * 3] + offset),
                              clampByte(picture.rgb[i * 3 + 1] + offset),
                              clampByte(picture.rgb[i * 3 + 2] + offset));
    }
  }
  return out;
}

IndexedImage runFriendly(const RgbImage& picture, const ColourMap& colours, double tolerance) {
  const Palette& palette = colours.palette();
  IndexedImage out(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    int previous = -1;
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
      const int r = picture.rgb[i * 3], g = picture.rgb[i * 3 + 1], b = picture.rgb[i * 3 + 2];
      std::uint8_t index = colours(r, g, b);
      if (previous >= 0 && previous != index &&
          std::sqrt(distance2(r, g, b, palette[previous])) <=
              std::sqrt(distance2(r, g, b, palette[index])) + tolerance) {
        index = static_cast<std::uint8_t>(previous);
      }
      out.pixels[i] = index;
      previous = index;
    }
  }
  return out;
}

std::string percent(double amount) { return std::to_string(std::lround(amount * 100)) + "%"; }

}  // namespace

std::string Rendering::describe() const {
  switch (method) {
    case Method::diffusion: return "error diffusion at " + percent(amount);
    case Method::ordered: return "ordered dithering at " + percent(amount);
    case Method::nearest: return "nearest colour";
    case Method::smoothed:
      return "smoothing (radius " + std::to_string(radius) + ") and nearest colour";
    case Method::run_friendly:
      return "run-friendly mapping (tolerance " + std::to_string(std::lround(amount)) +
             (radius ? ", smoothing radius " + std::to_string(radius) : std::string()) + ")";
  }
  return {};
}

const std::vector<Rendering>& renderingChoices() {
  using M = Rendering::Method;
  static const std::vector<Rendering> kChoices = {
      {M::diffusion, 1.0, 0},   {M::diffusion, 0.75, 0},    {M::diffusion, 0.5, 0},
      {M::diffusion, 0.25, 0},  {M::ordered, 1.0, 0},       {M::ordered, 0.5, 0},
      {M::ordered, 0.25, 0},    {M::nearest, 0, 0},         {M::smoothed, 0, 1},
      {M::smoothed, 0, 2},      {M::smoothed, 0, 3},        {M::smoothed, 0, 5},
      {M::run_friendly, 12, 0}, {M::run_friendly, 24, 0},   {M::run_friendly, 48, 0},
      {M::run_friendly, 24, 2}, {M::run_friendly, 48, 3},   {M::run_friendly, 96, 3},
      {M::run_friendly, 96, 6}, {M::run_friendly, 160, 10}, {M::run_friendly, 255, 16},
  };
  return kChoices;
}

RgbImage boxBlur(const RgbImage& picture, int radius) {
  if (radius <= 0) return picture;
  const int w = picture.width, h = picture.height, n = 2 * radius + 1;
  RgbImage across(w, h), out(w, h);
  // The rounded mean of each sum a box can have, looked up, not divided.
  std::vector<std::uint8_t> mean(255 * n + 1);
  for (std::size_t sum = 0; sum < mean.size(); ++sum)
    mean[sum] = static_cast<std::uint8_t>((sum + n / 2) / n);
  // Running sums along rows, then along columns.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &picture.rgb[static_cast<std::size_t>(y) * w * 3];
    for (int k = 0; k < 3; ++k) {
      int sum = 0;
      for (int d = -radius; d <= radius; ++d) sum += row[std::clamp(d, 0, w - 1) * 3 + k];
      for (int x = 0; x < w; ++x) {
        across.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + k] = mean[sum];
        sum += row[std::min(x + radius + 1, w - 1) * 3 + k] - row[std::max(x - radius, 0) * 3 + k];
      }
    }
  }
  // Down the columns, a whole row of sums at a time, so the memory is read in order.
  const std::size_t stride = static_cast<std::size_t>(w) * 3;
  auto row = [&](int y) {
    return &across.rgb[static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * stride];
  };
  std::vector<int> sums(stride, 0);
  for (int d = -radius; d <= radius; ++d) {
    const std::uint8_t* r = row(d);
    for (std::size_t i = 0; i < stride; ++i) sums[i] += r[i];
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* to = &out.rgb[static_cast<std::size_t>(y) * stride];
    const std::uint8_t* in = row(y + radius + 1);
    const std::uint8_t* gone = row(y - radius);
    for (std::size_t i = 0; i < stride; ++i) {
      to[i] = mean[sums[i]];
      sums[i] += in[i] - gone[i];
    }
  }
  return out;
}

IndexedImage render(const RgbImage& source, const ColourMap& colours, const Rendering& rendering) {
  IndexedImage out;
  switch (rendering.method) {
    case Rendering::Method::diffusion: out = diffuse(source, colours, rendering.amount); break;
    case Rendering::Method::ordered: out = ordered(source, colours, rendering.amount); break;
    case Rendering::Method::nearest:
    case Rendering::Method::smoothed: out = nearest(source, colours); break;
    case Rendering::Method::run_friendly:
      out = runFriendly(source, colours, rendering.amount);
      break;
  }
  out.palette = colours.palette();
  return out;
}

}  // namespace rotela::logo
