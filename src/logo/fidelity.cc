#include "logo/fidelity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// The sum of the squares of the differences of two pictures' values: in
// whole numbers, a block at a time (a block's sum fits 32 bits), which the
// compiler makes vector code of.
double squaredDifference(const RgbImage& a, const RgbImage& b) {
  constexpr std::size_t kBlock = 64;
  const std::uint8_t* x = a.rgb.data();
  const std::uint8_t* y = b.rgb.data();
  const std::size_t n = a.rgb.size();
  std::uint64_t squares = 0;
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    std::uint32_t block = 0;
    for (std::size_t j = 0; j < kBlock; ++j) {
      const int d = x[i + j] - y[i + j];
      block += static_cast<std::uint32_t>(d * d);
    }
    squares += block;
  }
  for (; i < n; ++i) {
    const int d = x[i] - y[i];
    squares += static_cast<std::uint32_t>(d * d);
  }
  return static_cast<double>(squares);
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

}  // namespace rotela::logo
