/*
 * Carries a picture through the whole making of a logo: it is fitted to the screen, a palette is
 * picked, searchFit tries renderings against the byte limit, and the chosen one is written as an
 * RLE4 BMP. The result keeps the chosen candidate beside the bytes, so that describeMade can
 * report its fidelity without measuring again.
 */
#include "logo/logo_maker.h"

#include <cstdio>
#include <string>

#include "dos/dos_drives.h"
#include "logo/bmp.h"
#include "logo/file_io.h"
#include "logo/logo_check.h"
#include "logo/palette.h"
#include "posix/note.h"

namespace rotela::logo {

MadeLogo makeLogo(const Picture& picture, const MakeOptions& options, const std::string& name) {
  const FittedPicture fitted = fitPicture(picture, options.fit, options.scaling);
  const Palette palette = options.adaptive_palette ? adaptivePalette(fitted.pixels) : standardPalette();
  FitResult fit = searchFit(fitted, palette, options.limit_bytes);
  // The table is printed before the refusal below, so it also shows what was tried when nothing
  // fits.
  if (options.verbose) {
    for (const Candidate& c : fit.tried) {
      // In columns: the rendering, its size, its fidelity when it was measured.
      std::string line = "  " + c.rendering.describe();
      if (line.size() < 50) line.resize(50, ' ');
      if (c.cut_short) {
        line += " more than " + withCommas(options.limit_bytes) + " bytes";
      } else {
        const std::string size = withCommas(c.file_bytes);
        // Sizes are set flush right in 9 columns: "47,608" has 6 characters and gets 3 blanks
        // before it. A size of 8 characters or more gets one blank.
        line += std::string(size.size() < 8 ? 9 - size.size() : 1, ' ') + size + " bytes";
      }
      if (c.measured) {
        char figures[96];
        std::snprintf(figures, sizeof figures, "  PSNR %6.2f dB, blurred %6.2f dB",
                      c.fidelity.psnr_db, c.fidelity.blurred_psnr_db);
        line += figures;
      }
      posix::noteText(line + "\n");
    }
  }
  if (!fit.chosen) {
    // `tried` must hold at least one candidate here. The strict comparison keeps the earliest of
    // equal sizes.
    const Candidate* best = &fit.tried.front();
    for (const Candidate& c : fit.tried) best = c.file_bytes < best->file_bytes ? &c : best;
    throw posix::Refusal(name + ": no rendering fits in " + withCommas(options.limit_bytes) +
                         " bytes; the smallest, " + best->rendering.describe() + ", takes " +
                         withCommas(best->file_bytes) +
                         " (a picture with larger areas of one colour will fit)");
  }
  // `chosen` is an index into `tried`, and the bitmap is written as the search left it.
  return MadeLogo{writeRle4Bmp(fit.bitmap), fit.tried[*fit.chosen]};
}

std::string describeMade(const std::string& logo_name, const MadeLogo& made) {
  char figures[96];
  std::snprintf(figures, sizeof figures, "PSNR %.2f dB, blurred %.2f dB", made.chosen.fidelity.psnr_db,
                made.chosen.fidelity.blurred_psnr_db);
  return logo_name + ": " + made.chosen.rendering.describe() + ", " +
         withCommas(made.bytes.size()) + " bytes, " + figures;
}

}  // namespace rotela::logo
