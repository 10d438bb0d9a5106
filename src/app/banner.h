// The four-line banner in its box frame.
#pragma once

#include "console/console.h"
#include "dos/text.h"
#include "rotation/checkpoint.h"

namespace rotela::app {

/// The banner's 14-character tag, built anew from its stored codes.
[[nodiscard]] dos::Text buildBannerTag();

/// Writes the banner in bright white on black, then sets light grey on black;
/// the tag is built under label 16000.
void showBanner(console::Console& console, rotation::Checkpoint& checkpoint);

}  // namespace rotela::app
