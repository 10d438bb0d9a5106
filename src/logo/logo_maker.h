// Making a logo from a picture: fitting it to 640x480, the search for the most
// faithful rendering that fits.
#pragma once

#include <string>

#include "logo/fitting.h"
#include "logo/picture.h"

namespace rotela::logo {

struct MakeOptions {
  Fit fit = Fit::letterbox;
  Scaling scaling = Scaling::automatic;
  bool adaptive_palette = false;  ///< 16 colours of the picture's own, not the VGA ones
  /// The largest logo file the search may take (`--any-size`: no limit).
  std::size_t limit_bytes = kMaxLogoBytes;
  bool verbose = false;  ///< tell every rendering tried, its size and fidelity, on standard error
};

struct MadeLogo {
  std::string bytes;  ///< the BMP file
  Candidate chosen;
};

/// The logo of `picture`; `name` names it in messages. Raises a refusal when
/// no rendering fits in `options.limit_bytes`.
[[nodiscard]] MadeLogo makeLogo(const Picture& picture, const MakeOptions& options,
                                const std::string& name);

/// One line: the choice taken, the size and how far the logo is from the picture.
[[nodiscard]] std::string describeMade(const std::string& logo_name, const MadeLogo& made);

}  // namespace rotela::logo
