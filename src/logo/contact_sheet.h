// A contact sheet of an archive's logos: each at half size with its name, the
// one installed and the one next framed, the skipped ones dimmed with the reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logo/image.h"

namespace rotela::logo {

struct SheetLogo {
  std::string name;  ///< as stored, code page 437
  /// The logo as sheetThumbnail() makes it; none when it cannot be read.
  std::optional<RgbImage> picture;
  bool installed = false;
  bool next = false;
  bool skipped = false;
  std::string note;  ///< why it is skipped, or what else is wrong with it
};

/// Where things lie on a sheet, in pixels.
namespace sheet {
inline constexpr int kColumns = 4;
inline constexpr int kThumbWidth = kLogoWidth / 2;
inline constexpr int kThumbHeight = kLogoHeight / 2;
inline constexpr int kFrame = 8;       ///< the marks' frame around a picture
inline constexpr int kGap = 24;        ///< between cells, and at the sheet's edges
inline constexpr int kTitle = 40;      ///< the title's band at the top
inline constexpr int kLabel = 70;      ///< the name and note under each picture
inline constexpr int kMaxLogos = 100;  ///< the most a sheet shows
inline constexpr Rgb kBackground = {32, 32, 32};
inline constexpr Rgb kInstalled = {0, 200, 0};
inline constexpr Rgb kNext = {255, 176, 0};
inline constexpr Rgb kSkipped = {220, 0, 0};

struct Point {
  int x = 0;
  int y = 0;
};
/// The top left of the picture of the logo at `index`.
[[nodiscard]] Point pictureOrigin(int index);
}  // namespace sheet

/// `logo` scaled to fit sheet::kThumbWidth x sheet::kThumbHeight, keeping its
/// aspect. Raises a refusal when libvips cannot.
[[nodiscard]] RgbImage sheetThumbnail(const RgbImage& logo);

/// The sheet of `logos` (the first sheet::kMaxLogos of them) under `title`
/// (UTF-8). Raises a refusal when its text cannot be drawn.
[[nodiscard]] RgbImage contactSheet(std::string_view title, const std::vector<SheetLogo>& logos);

}  // namespace rotela::logo
