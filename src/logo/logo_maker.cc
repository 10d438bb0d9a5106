#include "logo/logo_maker.h"

#include <cstdio>
#include <limits>

#include "dos/dos_drives.h"
#include "logo/bmp.h"
#include "logo/file_io.h"
#include "logo/logo_check.h"
#include "logo/palette.h"

namespace rotela::logo {

MadeLogo makeLogo(const RgbImage& picture, const MakeOptions& options, const std::string& name) {
  const RgbImage fitted = fitPicture(picture, options.fit);
  const Palette palette = options.adaptive_palette ? adaptivePalette(fitted) : standardPalette();
  FitResult fit = searchFit(fitted, palette, options.limit_bytes, options.verbose);
  if (options.verbose) {
    for (const Candidate& c : fit.candidates) {
      std::fprintf(stderr, "  %-60s %8s bytes  PSNR %6.2f dB  blurred colour error %6.2f\n",
                   c.rendering.describe().c_str(), withCommas(c.file_bytes).c_str(),
                   c.fidelity.psnr_db, c.fidelity.blurred_error);
    }
  }
  if (!fit.chosen) {
    std::size_t smallest = std::numeric_limits<std::size_t>::max();
    const Candidate* best = nullptr;
    for (const Candidate& c : fit.candidates) {
      if (c.file_bytes < smallest) {
        smallest = c.file_bytes;
        best = &c;
      }
    }
    throw LogoError(name + ": no rendering fits in " + withCommas(options.limit_bytes) +
                    " bytes; the smallest, " + best->rendering.describe() + ", takes " +
                    withCommas(smallest) + " (a picture with larger areas of one colour will fit)");
  }
  return MadeLogo{writeRle4Bmp(fit.bitmap), fit.candidates[*fit.chosen]};
}

std::string describeMade(const std::string& logo_name, const MadeLogo& made) {
  char figures[96];
  std::snprintf(figures, sizeof figures, "PSNR %.2f dB, blurred colour error %.2f",
                made.chosen.fidelity.psnr_db, made.chosen.fidelity.blurred_error);
  return logo_name + ": " + made.chosen.rendering.describe() + ", " +
         withCommas(made.bytes.size()) + " bytes, " + figures;
}

}  // namespace rotela::logo
