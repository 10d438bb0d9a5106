#include "app/banner.h"

#include <array>

namespace rotela::app {
namespace {

// Character i (from 1) of the tag is stored as its code plus 2 x i, so the tag
// does not stand in the program file as plain text.
constexpr std::array<unsigned char, 14> kTagCodes = {
    'L' + 2,  'o' + 4,  'g' + 6,  'o' + 8,  ' ' + 10, 'r' + 12, 'o' + 14,
    't' + 16, 'a' + 18, 't' + 20, 'o' + 22, 'r' + 24, ' ' + 26, ' ' + 28,
};

}  // namespace

dos::Text buildBannerTag() {
  dos::Text tag;
  for (std::size_t i = 0; i < kTagCodes.size(); ++i) {
    tag += static_cast<char>(kTagCodes[i] - 2 * (i + 1));
  }
  return tag;
}

void showBanner(console::Console& console, rotation::Checkpoint& checkpoint) {
  console.setColours(console::kBrightWhite, console::kBlack);
  console.printLine(
      " \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  console.printText(" \xBA Rotela  Ver 3.1  ");
  {
    rotation::FinishLabelScope label(checkpoint);
    console.printText(buildBannerTag());
  }
  console.printLine(" \xBA");
  console.printLine(" \xBA       for Windows 3.1           \xBA");
  console.printLine(
      " \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  console.setColours(console::kLightGrey, console::kBlack);
}

}  // namespace rotela::app
