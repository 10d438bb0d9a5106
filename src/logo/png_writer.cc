#include "logo/png_writer.h"

#include <png.h>

#include "logo/bmp.h"

namespace rotela::logo {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

[[noreturn]] void fail(png_structp, png_const_charp message) {
  throw LogoError(std::string("cannot write PNG: ") + message);
}

}  // namespace

std::string encodePng(const RgbImage& picture) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, nullptr);
  if (!png) throw LogoError("cannot write PNG: not enough memory");
  png_infop info = png_create_info_struct(png);
  struct Cleanup {
    png_structp* png;
    png_infop* info;
    ~Cleanup() { png_destroy_write_struct(png, info); }
  } cleanup{&png, &info};
  if (!info) throw LogoError("cannot write PNG: not enough memory");
  png_set_write_fn(png, &out, append, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&picture.rgb[static_cast<std::size_t>(y) * picture.width * 3]));
  }
  png_write_end(png, info);
  return out;
}

}  // namespace rotela::logo
