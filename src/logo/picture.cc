#include "logo/picture.h"

#include <vips/vips.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <set>

#include "logo/bmp.h"
#include "posix/environment.h"

namespace rotela::logo {

// Lets the free functions below reach a picture's insides.
struct PictureAccess {
  static VipsImage* image(const Picture& p) { return p.image_; }
  static const std::string* bytes(const Picture& p) { return p.bytes_.get(); }
  static const std::string& name(const Picture& p) { return p.name_; }
  static const std::string& loader(const Picture& p) { return p.loader_; }
};

namespace {

// One reference to a libvips image, dropped at the end of its scope.
struct Ref {
  VipsImage* image = nullptr;
  Ref() = default;
  explicit Ref(VipsImage* i) : image(i) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (image) g_object_unref(image);
  }
  VipsImage** out() { return &image; }
};

void ignoreWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The first line of what libvips says went wrong, and its buffer emptied.
std::string vipsReason() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text.empty() ? "libvips gives no reason" : text;
}

[[noreturn]] void failed(const std::string& name, const std::string& what) {
  throw posix::Refusal(name + ": " + what + " (" + vipsReason() + ")");
}

std::uint32_t little16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// An uncompressed or run-length TGA header, which has no magic number.
bool looksLikeTga(std::string_view b) {
  if (b.size() < 18) return false;
  const int map_type = static_cast<unsigned char>(b[1]), type = static_cast<unsigned char>(b[2]);
  const int depth = static_cast<unsigned char>(b[16]);
  return map_type <= 1 && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
         (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) &&
         little16(b, 12) > 0 && little16(b, 14) > 0;
}

// ImageMagick reads a great many formats, some of which run commands or read
// other files; it is let read only the ones of ours that libvips has no own
// loader for.
bool magickMayRead(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  const bool netpbm = b.size() > 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7' &&
                      std::strchr(" \t\r\n", b[2]) != nullptr;
  return starts("BM") || starts("8BPS") || netpbm || looksLikeTga(b);
}

// Loads the libvips module that reads `bytes`, when a module does: HEIF
// (HEIC, AVIF), JPEG XL, and ImageMagick for ours that libvips has no own loader for.
void loadModuleFor(std::string_view b) {
#ifdef ROTELA_VIPS_MODULES
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  const char* name = b.size() >= 8 && b.substr(4, 4) == "ftyp"                             ? "heif"
                     : starts("\xFF\x0A") || starts(std::string_view("\0\0\0\x0CJXL ", 8)) ? "jxl"
                     : magickMayRead(b) ? "magick"
                                        : nullptr;
  if (!name) return;
  static std::mutex loading;
  static std::set<std::string> loaded;
  const std::lock_guard lock(loading);
  if (!loaded.insert(name).second) return;
  // A module that does not load leaves its format unread, which is then refused as such.
  if (GModule* module = g_module_open((std::string(ROTELA_VIPS_MODULES "/vips-") + name + ".so").c_str(),
                                      G_MODULE_BIND_LAZY)) {
    g_module_make_resident(module);
  }
#else
  (void)b;
#endif
}

bool readableBy(const char* loader, std::string_view bytes) {
  if (!loader) return false;
  const std::string_view name = loader;
  for (const std::string_view own : {"Png", "Jpeg", "Nsgif", "Webp", "Tiff", "Svg", "Heif", "Jxl", "Ppm"}) {
    if (name.find(own) != std::string_view::npos) return true;
  }
  return name.find("Magick") != std::string_view::npos && magickMayRead(bytes);
}

void refuseIfHuge(const std::string& name, std::uint64_t width, std::uint64_t height) {
  if (width * height > kMaxPicturePixels) {
    throw posix::Refusal(name + ": the picture declares " + std::to_string(width) + "x" +
                         std::to_string(height) + " pixels, more than the " +
                         std::to_string(kMaxPicturePixels / 1'000'000) +
                         " million this tool reads; scale it down first");
  }
}

// `in` as 8-bit sRGB of three bands: its ICC profile applied, grey or 16 bits
// turned into sRGB, transparency flattened onto black.
void toRgb8(VipsImage* in, Ref& out, const std::string& name) {
  Ref icc, srgb, flat, three;
  VipsImage* at = in;
  if (vips_image_get_typeof(at, VIPS_META_ICC_NAME) != 0) {
    // A broken profile is no reason to refuse the picture: its numbers are used as they are.
    if (vips_icc_transform(at, icc.out(), "srgb", "embedded", TRUE, nullptr) == 0) {
      at = icc.image;
    } else {
      vips_error_clear();
    }
  }
  if (vips_image_guess_interpretation(at) != VIPS_INTERPRETATION_sRGB || at->BandFmt != VIPS_FORMAT_UCHAR) {
    if (vips_colourspace(at, srgb.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0)
      failed(name, "cannot turn its colours into RGB");
    at = srgb.image;
  }
  if (vips_image_hasalpha(at)) {
    if (vips_flatten(at, flat.out(), nullptr) != 0) failed(name, "cannot flatten its transparency");
    at = flat.image;
  }
  if (at->Bands > 3) {
    if (vips_extract_band(at, three.out(), 0, "n", 3, nullptr) != 0) failed(name, "cannot take its colours");
    at = three.image;
  }
  if (at->Bands == 3 && at->BandFmt == VIPS_FORMAT_UCHAR) {
    out.image = at;
    g_object_ref(at);
    return;
  }
  if (vips_cast_uchar(at, out.out(), nullptr) != 0) failed(name, "cannot take its colours");
}

RgbImage pixelsOf(VipsImage* in, const std::string& name) {
  Ref rgb;
  toRgb8(in, rgb, name);
  std::size_t size = 0;
  void* data = vips_image_write_to_memory(rgb.image, &size);
  if (!data) failed(name, "cannot decode it");
  RgbImage out(rgb.image->Xsize, rgb.image->Ysize);
  std::memcpy(out.rgb.data(), data, std::min(size, out.rgb.size()));
  g_free(data);
  return out;
}

// The pixels of a small picture, upright. Turning reads out of order, so the
// picture (read in order) is decoded into memory first.
RgbImage uprightPixels(const Picture& picture) {
  const std::string& name = PictureAccess::name(picture);
  Ref whole(vips_image_copy_memory(PictureAccess::image(picture)));
  if (!whole.image) failed(name, "cannot decode it");
  Ref upright;
  if (vips_autorot(whole.image, upright.out(), nullptr) != 0) failed(name, "cannot turn it upright");
  return pixelsOf(upright.image, name);
}

// Smoothly scaled to fit in (fit) or cover (fill) the logo, upright and sRGB.
RgbImage smoothFit(const Picture& picture, Fit fit) {
  const std::string& name = PictureAccess::name(picture);
  if (picture.width() == kLogoWidth && picture.height() == kLogoHeight) {
    // The logo's own size stays pixel for pixel.
    return uprightPixels(picture);
  }
  const VipsInteresting crop = fit == Fit::fill ? VIPS_INTERESTING_CENTRE : VIPS_INTERESTING_NONE;
  Ref thumb, flat;
  const std::string* bytes = PictureAccess::bytes(picture);
  VipsImage* image = PictureAccess::image(picture);
  // A transparent picture is put on black before it is scaled, so that it
  // gives the logo of the same picture without transparency; a drawing
  // (SVG) is drawn at the logo's scale instead. ImageMagick's pictures are
  // scaled as read, their orientation dropped.
  const std::string& loader = PictureAccess::loader(picture);
  const bool drawn = loader.find("Svg") != std::string::npos;
  Ref whole;
  if ((vips_image_hasalpha(image) && !drawn) || loader.find("Magick") != std::string::npos) {
    // Turning reads out of order: a turned picture is decoded into memory first.
    if (vips_image_get_orientation(image) > 1) {
      whole.image = vips_image_copy_memory(image);
      if (!whole.image) failed(name, "cannot decode it");
      image = whole.image;
    }
    toRgb8(image, flat, name);
    bytes = nullptr;
    image = flat.image;
  }
  // From the file, so that a JPEG or WebP is decoded already shrunk.
  const int status = bytes ? vips_thumbnail_buffer(const_cast<char*>(bytes->data()), bytes->size(),
                                                   thumb.out(), kLogoWidth, "height", kLogoHeight,
                                                   "crop", crop, nullptr)
                           : vips_thumbnail_image(image, thumb.out(), kLogoWidth, "height",
                                                  kLogoHeight, "crop", crop, nullptr);
  if (status != 0) failed(name, "cannot scale it");
  const RgbImage scaled = pixelsOf(thumb.image, name);
  if (scaled.width == kLogoWidth && scaled.height == kLogoHeight) return scaled;
  RgbImage out(kLogoWidth, kLogoHeight);
  const int w = std::min(scaled.width, kLogoWidth), h = std::min(scaled.height, kLogoHeight);
  const int x0 = (kLogoWidth - w) / 2, y0 = (kLogoHeight - h) / 2;
  for (int y = 0; y < h; ++y) {
    std::memcpy(&out.rgb[(static_cast<std::size_t>(y0 + y) * kLogoWidth + x0) * 3],
                &scaled.rgb[static_cast<std::size_t>(y) * scaled.width * 3], static_cast<std::size_t>(w) * 3);
  }
  return out;
}

}  // namespace

void startVips() {
  static std::once_flag once;
  std::call_once(once, [] {
    const int status = [] {
#ifdef ROTELA_VIPS_MODULES
      // libvips would load all its modules at start, the PDF and slide readers
      // with their libraries among them; with no home to find them in, it loads
      // none, and a picture loads the one it needs (loadModuleFor).
      const posix::ScopedEnvironmentEntry no_home("VIPSHOME", "/nonexistent");
#endif
      return VIPS_INIT("rotela-logo");
    }();
    if (status != 0) throw posix::Refusal("cannot start libvips");
    // One pass over each picture: nothing is worth keeping for a second.
    vips_cache_set_max(0);
    // A picture shrinks on load or streams through in strips: a few threads
    // keep up with the decoder, and each more holds buffers of its own.
    if (!std::getenv("VIPS_CONCURRENCY")) vips_concurrency_set(std::min(4, vips_concurrency_get()));
    // Its warnings ("ignoring nclx profile") mean nothing to the user.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, ignoreWarning, nullptr);
  });
}

Picture::Picture(const RgbImage& pixels) : width_(pixels.width), height_(pixels.height) {
  startVips();
  image_ = vips_image_new_from_memory_copy(pixels.rgb.data(), pixels.rgb.size(), pixels.width,
                                           pixels.height, 3, VIPS_FORMAT_UCHAR);
  if (!image_) failed("the picture", "cannot hold it");
}

Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

Picture& Picture::operator=(Picture&& other) noexcept {
  std::swap(bytes_, other.bytes_);
  std::swap(image_, other.image_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(name_, other.name_);
  std::swap(loader_, other.loader_);
  return *this;
}

Picture::~Picture() {
  if (image_) g_object_unref(image_);
}

Picture Picture::read(std::string_view bytes, const std::string& name) {
  if (looksLikeTga(bytes)) refuseIfHuge(name, little16(bytes, 12), little16(bytes, 14));
  loadModuleFor(bytes);
  const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
  if (!readableBy(loader, bytes)) {
    vips_error_clear();
    const std::string_view kind = pictureKind(bytes);
    throw posix::Refusal(
        name + ": " +
        (kind.empty() ? std::string("not a picture") : "cannot read " + std::string(kind)) +
        "; pictures are read as " + std::string(kPictureFormats));
  }
  Picture picture;
  picture.name_ = name;
  picture.loader_ = loader;
  picture.bytes_ = std::make_shared<const std::string>(bytes);
  picture.image_ = vips_image_new_from_buffer(picture.bytes_->data(), picture.bytes_->size(), "",
                                              "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (!picture.image_) failed(name, "cannot read it");
  // ImageMagick gives a TGA's or BMP's row order as an orientation, when it
  // has put the rows in order already: those formats carry no EXIF orientation.
  if (picture.loader_.find("Magick") != std::string::npos) {
    vips_image_remove(picture.image_, VIPS_META_ORIENTATION);
  }
  picture.width_ = picture.image_->Xsize;
  picture.height_ = picture.image_->Ysize;
  refuseIfHuge(name, static_cast<std::uint64_t>(picture.width_),
               static_cast<std::uint64_t>(picture.height_));
  if (vips_image_get_orientation_swap(picture.image_)) std::swap(picture.width_, picture.height_);
  return picture;
}

Picture decodePicture(std::string_view bytes, const std::string& name) {
  startVips();
  if (bytes.substr(0, 2) != "BM") return Picture::read(bytes, name);
  // Our reader takes every logo as Windows reads it; ImageMagick gets only
  // the BMPs it cannot read, and if it cannot either, ours is the clearer reason.
  try {
    return Picture(decodeBmp(bytes));
  } catch (const posix::Refusal& error) {
    try {
      return Picture::read(bytes, name);
    } catch (const posix::Refusal&) {
      throw posix::Refusal(name + ": " + error.what());
    }
  }
}

RgbImage FittedPicture::whole() const {
  if (scale == 1 && pixels.width == kLogoWidth && pixels.height == kLogoHeight) return pixels;
  RgbImage out(kLogoWidth, kLogoHeight);
  for (int y = std::max(0, this->y); y < std::min(kLogoHeight, this->y + pixels.height * scale); ++y) {
    const int sy = (y - this->y) / scale;
    for (int x = std::max(0, this->x); x < std::min(kLogoWidth, this->x + pixels.width * scale); ++x) {
      const int sx = (x - this->x) / scale;
      std::memcpy(&out.rgb[(static_cast<std::size_t>(y) * kLogoWidth + x) * 3],
                  &pixels.rgb[(static_cast<std::size_t>(sy) * pixels.width + sx) * 3], 3);
    }
  }
  return out;
}

FittedPicture fitPicture(const Picture& picture, Fit fit, Scaling scaling) {
  const int w = picture.width(), h = picture.height();
  const bool small = w <= kPixelArtWidth && h <= kPixelArtHeight;
  const int inside = std::min(kLogoWidth / w, kLogoHeight / h);
  const int cover = std::max((kLogoWidth + w - 1) / w, (kLogoHeight + h - 1) / h);
  const int scale = fit == Fit::fill ? cover : inside;
  FittedPicture fitted;
  if (scaling == Scaling::smooth || (scaling == Scaling::automatic && !small) || scale < 1) {
    fitted.pixels = smoothFit(picture, fit);
    return fitted;
  }
  fitted.pixels = uprightPixels(picture);
  fitted.scale = scale;
  fitted.x = (kLogoWidth - w * scale) / 2;
  fitted.y = (kLogoHeight - h * scale) / 2;
  return fitted;
}

RgbImage resized(const RgbImage& picture, int width, int height) {
  const Picture from(picture);
  Ref scaled;
  if (vips_thumbnail_image(PictureAccess::image(from), scaled.out(), width, "height", height, "size",
                           VIPS_SIZE_FORCE, nullptr) != 0) {
    failed("the picture", "cannot scale it");
  }
  return pixelsOf(scaled.image, "the picture");
}

}  // namespace rotela::logo
