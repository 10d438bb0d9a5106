// How a true-colour picture becomes a bitmap of palette indexes: error
// diffusion that weighs each pixel's colour error against the bytes a break in
// its row's run costs.
#pragma once

#include <optional>
#include <string>

#include "logo/image.h"
#include "logo/palette.h"

namespace rotela::logo {

struct Rendering {
  /// The share of each pixel's colour error passed on to its neighbours
  /// (Floyd-Steinberg, serpentine), taken to the nearest sixteenth: 1
  /// dithers fully, 0 is the nearest colour.
  double diffusion = 1;
  /// The squared RGB distance a pixel may stray from its colour to continue
  /// the run of its row: a BI_RLE4 run repeats two alternating colours, so a
  /// pixel continues it when it is the colour two pixels back. 0 ignores runs.
  double run_weight = 0;

  /// How the rendering is named in messages ("error diffusion at 75%, run weight 2,048").
  [[nodiscard]] std::string describe() const;
};

/// `picture` as indexes into the palette of `colours` by `rendering`; the
/// result carries the palette.
[[nodiscard]] IndexedImage render(const RgbImage& picture, const ColourMap& colours,
                                  const Rendering& rendering);

/// About the size `rle4Size` gives `render(picture, colours, rendering)`,
/// from a sample of bands of rows rendered on their own: a quarter of the work
/// for a picture of the logo's size, within a few percent and off the same
/// way for renderings of one strength.
[[nodiscard]] std::size_t estimateRle4Size(const RgbImage& picture, const ColourMap& colours,
                                           const Rendering& rendering);

/// `render` with no run weight, given up (none) as soon as the rows rendered
/// so far would take more than `most_stream_bytes` in BI_RLE4: the picture
/// that cannot fit without runs is found at a fraction of the work.
[[nodiscard]] std::optional<IndexedImage> renderWithoutRuns(const RgbImage& picture,
                                                            const ColourMap& colours,
                                                            double diffusion,
                                                            std::size_t most_stream_bytes);

}  // namespace rotela::logo
