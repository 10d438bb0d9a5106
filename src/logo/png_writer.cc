/*
 * Compresses pixels to a PNG in memory through libvips, turning its failures into refusals.
 */
#include "logo/png_writer.h"

#include <vips/vips.h>

#include "logo/picture.h"
#include "posix/refusal.h"

namespace rotela::logo {

std::string encodePng(const RgbImage& picture) {
  startVips();
  // libvips borrows these pixels without copying them, so `picture` must outlive `image`.
  VipsImage* image = vips_image_new_from_memory(picture.rgb.data(), picture.rgb.size(), picture.width,
                                                picture.height, 3, VIPS_FORMAT_UCHAR);
  void* data = nullptr;
  std::size_t size = 0;
  const int status = image ? vips_pngsave_buffer(image, &data, &size, nullptr) : -1;
  if (image) g_object_unref(image);
  if (status != 0) {
    // Copied before the clear, which empties the buffer this text comes from.
    const std::string reason = vips_error_buffer();
    vips_error_clear();
    throw posix::Refusal("cannot write PNG: " + reason.substr(0, reason.find('\n')));
  }
  std::string out(static_cast<const char*>(data), size);
  // The buffer is GLib memory that the caller owns, released once `out` has its copy.
  g_free(data);
  return out;
}

}  // namespace rotela::logo
