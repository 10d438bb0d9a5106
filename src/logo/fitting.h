// The rendering search: the most faithful rendering of a picture whose logo
// fits the size limit, found by searching the run weight at each of a few
// strengths of diffusion.
#pragma once

#include <optional>
#include <vector>

#include "logo/fidelity.h"
#include "logo/image.h"
#include "logo/picture.h"
#include "logo/rendering.h"

namespace rotela::logo {

struct Candidate {
  Rendering rendering;
  std::size_t file_bytes = 0;  ///< the size of its logo file
  Fidelity fidelity;           ///< measured for the best of each diffusion strength
  bool measured = false;
  /// Given up as soon as it was larger than the limit; `file_bytes` is then unknown.
  bool cut_short = false;
};

struct FitResult {
  /// Every rendering tried, the search's own order.
  std::vector<Candidate> tried;
  /// The most faithful candidate that fits; none when none does.
  std::optional<std::size_t> chosen;
  IndexedImage bitmap;  ///< the chosen rendering (or, with none, the smallest), 640x480
};

/// Searches renderings of `picture` with `palette` for the most faithful (the
/// highest blurred PSNR) of at most `limit_bytes`. At each strength of
/// diffusion the run weight is searched, on estimates of the size from a
/// sample of rows, to one whose logo fits close below the limit, so the
/// budget is spent; a strength whose first rendering is far less faithful
/// than one that fits already is given up. The strengths are searched on at
/// most `threads` threads (0: one a core), and the answer does not depend on
/// their number.
[[nodiscard]] FitResult searchFit(const FittedPicture& picture, const Palette& palette,
                                  std::size_t limit_bytes, std::size_t threads = 0);

/// `bitmap` (indexes of a picture fitted in blocks) enlarged and placed on
/// the logo as `picture` says, on index `background`.
/// Taken by value: a bitmap that is the logo already is handed back, not copied.
[[nodiscard]] IndexedImage placed(IndexedImage bitmap, const FittedPicture& picture,
                                  std::uint8_t background);

}  // namespace rotela::logo
