// Pictures from files, read through libvips (RLE logos and BMPs by our own
// reader first), and their fitting to the logo's 640x480.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "logo/image.h"

typedef struct _VipsImage VipsImage;

namespace rotela::logo {

/// The formats a picture may come in, as messages name them.
inline constexpr std::string_view kPictureFormats =
    "PNG, JPEG, GIF, BMP, WebP, TIFF, SVG, HEIC, AVIF, JPEG XL, PPM, TGA or PSD";
/// The most pixels a picture may declare: a picture is streamed through the
/// scaling, but decoding one larger takes too long to be worth it.
inline constexpr std::uint64_t kMaxPicturePixels = 200'000'000;
/// A picture of at most this size is pixel art or an icon: it is scaled by a
/// whole factor, each pixel a square block, unless asked otherwise.
inline constexpr int kPixelArtWidth = 160;
inline constexpr int kPixelArtHeight = 120;

/// Starts libvips, once; raises a refusal when it cannot start.
void startVips();

/// A picture as read from a file, not yet decoded past its header.
class Picture {
 public:
  /// A picture of these pixels.
  Picture(const RgbImage& pixels);  // NOLINT(google-explicit-constructor): pixels are a picture
  Picture(Picture&& other) noexcept;
  Picture& operator=(Picture&& other) noexcept;
  ~Picture();

  /// The size as shown, EXIF orientation applied.
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }

 private:
  friend Picture decodePicture(std::string_view bytes, const std::string& name);
  friend struct PictureAccess;
  Picture() = default;
  static Picture read(std::string_view bytes, const std::string& name);

  std::shared_ptr<const std::string> bytes_;  // the file, which libvips reads in place
  VipsImage* image_ = nullptr;                // its header, or the pixels themselves
  int width_ = 0, height_ = 0;
  std::string name_ = "the picture";
  std::string loader_;  // the libvips loader that reads it
};

/// The picture in `bytes`; `name` names it in messages. Raises a refusal for a
/// file in none of kPictureFormats (naming them), or one that declares more
/// than kMaxPicturePixels, before any pixel is decoded.
[[nodiscard]] Picture decodePicture(std::string_view bytes, const std::string& name);

enum class Fit {
  letterbox,  ///< the whole picture, scaled to fit, on black
  fill,       ///< the middle of the picture, scaled to cover, the rest cut off
};

enum class Scaling {
  automatic,  ///< blocks for pictures of at most 160x120, smooth for the rest
  smooth,     ///< Lanczos resampling
  blocks,     ///< each pixel a square block of a whole number of pixels
};

/// A picture fitted to the logo: either the 640x480 pixels, or (scaled in
/// blocks) the picture's own pixels that go `scale` times enlarged at (x, y).
struct FittedPicture {
  RgbImage pixels;
  int scale = 1;
  int x = 0, y = 0;
  /// The 640x480 pixels, blocks enlarged on black.
  [[nodiscard]] RgbImage whole() const;
};

/// `picture` upright (EXIF orientation), in sRGB (ICC profiles converted),
/// transparent parts black, scaled to 640x480 with its aspect kept: centred
/// on black or cropped to cover. Blocks are whole and centred; a picture too
/// large for one block a pixel is scaled smoothly. Raises a refusal for
/// pixels that cannot be decoded.
[[nodiscard]] FittedPicture fitPicture(const Picture& picture, Fit fit, Scaling scaling);

/// `picture` resampled to `width` by `height` (Lanczos), for drawing logos small.
[[nodiscard]] RgbImage resized(const RgbImage& picture, int width, int height);

}  // namespace rotela::logo
