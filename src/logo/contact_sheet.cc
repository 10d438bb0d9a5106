/*
 * Paints a sheet of logo thumbnails into one RGB image, with a title on top and a name and status
 * below each picture. libvips scales the pictures and renders text to a mask; frames, pictures and
 * the blending of text are done here, pixel by pixel. Thumbnails are made beforehand, one a logo,
 * and come in through the list of logos. For each cell the order matters: the frame is filled as
 * solid rectangles, then the picture covers their middle, then the label goes below. A failure in
 * libvips is raised as a refusal.
 */
#include "logo/contact_sheet.h"

#include <vips/vips.h>

#include <algorithm>
#include <memory>

#include "dos/cp437.h"
#include "posix/refusal.h"

namespace rotela::logo {
namespace {

using namespace sheet;

// The frame counts on both sides of the picture, the label only once, below it.
constexpr int kCellWidth = kThumbWidth + 2 * kFrame;
constexpr int kCellHeight = kThumbHeight + 2 * kFrame + kLabel;

// Lets unique_ptr drop the reference that a libvips call handed over, also when an exception
// passes.
struct VipsUnref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;

// libvips gathers its messages in one buffer, so the text is copied first and the buffer then
// cleared; otherwise the next refusal would repeat this one.
[[noreturn]] void vipsFailed(std::string_view what) {
  std::string message = "cannot " + std::string(what) + ": " + vips_error_buffer();
  vips_error_clear();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  throw posix::Refusal(message);
}

void startVips() {
  // The static runs the start-up once, on the first call, and keeps its result, so after a failed
  // start later calls raise a refusal too.
  static const bool started = VIPS_INIT("rotela-logo") == 0;
  if (!started) vipsFailed("start libvips");
}

// The bytes of a one-band or three-band 8-bit image.
std::vector<std::uint8_t> pixelsOf(VipsImage* image, std::string_view what) {
  std::size_t size = 0;
  // libvips computes the image here and hands over a buffer that the caller must release with
  // g_free, hence the copy into a vector.
  void* memory = vips_image_write_to_memory(image, &size);
  if (!memory) vipsFailed(what);
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(memory),
                                  static_cast<std::uint8_t*>(memory) + size);
  g_free(memory);
  return bytes;
}

// Clips the rectangle to the image, so a caller may pass one that sticks out: x -2 with width 5
// paints columns 0 to 2.
void fill(RgbImage& image, int x, int y, int width, int height, Rgb colour) {
  for (int row = std::max(0, y); row < std::min(image.height, y + height); ++row) {
    for (int column = std::max(0, x); column < std::min(image.width, x + width); ++column) {
      std::uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(row) * image.width + column) * 3];
      pixel[0] = colour.r;
      pixel[1] = colour.g;
      pixel[2] = colour.b;
    }
  }
}

// Draws `text` (UTF-8) at x, y, wrapped at `width` and cut at `height`.
void drawText(RgbImage& image, int x, int y, int width, int height, std::string_view text,
              const char* font, Rgb colour) {
  if (text.empty()) return;
  // vips_text reads Pango markup: a name may hold "<" or "&".
  gchar* markup = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  VipsImage* out = nullptr;
  // At 72 dpi a point is one pixel, so font sizes read as pixels. The result is a one-band mask, 0
  // for no ink and 255 for full ink.
  const int failed = vips_text(&out, markup, "font", font, "width", width, "dpi", 72, nullptr);
  // Freed before the result is tested, so that the refusal path releases it too.
  g_free(markup);
  if (failed != 0) vipsFailed("draw the text \"" + std::string(text) + "\"");
  const VipsPtr mask(out);
  const int mask_width = vips_image_get_width(out);
  const std::vector<std::uint8_t> alpha = pixelsOf(out, "draw text");
  for (int row = 0; row < std::min(height, vips_image_get_height(out)); ++row) {
    for (int column = 0; column < mask_width; ++column) {
      // Only the right and bottom edges are tested, so x and y must not be negative.
      if (x + column >= image.width || y + row >= image.height) continue;
      const int a = alpha[static_cast<std::size_t>(row) * mask_width + column];
      std::uint8_t* pixel =
          &image.rgb[(static_cast<std::size_t>(y + row) * image.width + x + column) * 3];
      // Mixes by ink: a of 0 keeps the pixel, 255 gives the colour, and 128 takes a channel from 0
      // to 128 when the colour has 255.
      pixel[0] = static_cast<std::uint8_t>((pixel[0] * (255 - a) + colour.r * a) / 255);
      pixel[1] = static_cast<std::uint8_t>((pixel[1] * (255 - a) + colour.g * a) / 255);
      pixel[2] = static_cast<std::uint8_t>((pixel[2] * (255 - a) + colour.b * a) / 255);
    }
  }
}

// The frame: one band a mark, the first outermost.
void drawMarks(RgbImage& image, Point origin, const std::vector<Rgb>& marks) {
  if (marks.empty()) return;
  // Whole division may leave a few pixels over. They go to the last mark, because each rectangle
  // is filled right through and the last one reaches in to the picture.
  const int band = kFrame / static_cast<int>(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const int inset = static_cast<int>(i) * band;
    const int x = origin.x - kFrame + inset, y = origin.y - kFrame + inset;
    const int width = kThumbWidth + 2 * (kFrame - inset),
              height = kThumbHeight + 2 * (kFrame - inset);
    fill(image, x, y, width, height, marks[i]);
  }
}

void drawPicture(RgbImage& image, Point origin, const SheetLogo& logo) {
  // Black shows as bars where the thumbnail is smaller than its box, and backs the message when
  // there is no picture.
  fill(image, origin.x, origin.y, kThumbWidth, kThumbHeight, {0, 0, 0});
  if (!logo.picture) {
    drawText(image, origin.x + 12, origin.y + kThumbHeight / 2 - 10, kThumbWidth - 24, 40,
             "cannot be shown", "sans 14", {160, 160, 160});
    return;
  }
  const RgbImage& thumb = *logo.picture;
  // A larger thumbnail is cut at the right and bottom, not scaled, so the copy cannot run into the
  // frame or a neighbour; a smaller one is centred.
  const int width = std::min(thumb.width, kThumbWidth),
            height = std::min(thumb.height, kThumbHeight);
  const int left = origin.x + (kThumbWidth - width) / 2;
  const int top = origin.y + (kThumbHeight - height) / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* from = &thumb.rgb[(static_cast<std::size_t>(y) * thumb.width + x) * 3];
      std::uint8_t* to =
          &image.rgb[(static_cast<std::size_t>(top + y) * image.width + left + x) * 3];
      for (int c = 0; c < 3; ++c) {
        // Dimming keeps two fifths of the picture and takes three of the background: over a
        // background channel of 0, 255 becomes 102.
        const int background = c == 0 ? kBackground.r : c == 1 ? kBackground.g : kBackground.b;
        // A skipped logo is dimmed: the run never shows it.
        to[c] =
            logo.skipped ? static_cast<std::uint8_t>((from[c] * 2 + background * 3) / 5) : from[c];
      }
    }
  }
}

std::string statusOf(const SheetLogo& logo) {
  std::string status;
  // The words join in this order and the note follows a colon, as in "installed, next: note"; a
  // note alone stands without the colon.
  for (const auto& [marked, word] :
       {std::pair{logo.installed, "installed"}, std::pair{logo.next, "next"},
        std::pair{logo.skipped, "skipped"}}) {
    if (marked) status += (status.empty() ? "" : ", ") + std::string(word);
  }
  if (!logo.note.empty()) status += (status.empty() ? "" : ": ") + dos::cp437ToUtf8(logo.note);
  return status;
}

}  // namespace

RgbImage sheetThumbnail(const RgbImage& picture) {
  startVips();
  // libvips does not copy these pixels but reads them when the result is computed, so picture has
  // to stay alive until pixelsOf has run.
  VipsPtr in(vips_image_new_from_memory(picture.rgb.data(), picture.rgb.size(), picture.width,
                                        picture.height, 3, VIPS_FORMAT_UCHAR));
  if (!in) vipsFailed("scale a logo");
  // Each axis gets its own factor, so the whole picture is fitted to the thumbnail box whatever
  // its shape.
  VipsImage* out = nullptr;
  // A box mean, as the eye sees a dither from afar: a smoother filter rings on one.
  if (vips_shrink(in.get(), &out, static_cast<double>(picture.width) / kThumbWidth,
                  static_cast<double>(picture.height) / kThumbHeight, nullptr) != 0) {
    vipsFailed("scale a logo");
  }
  const VipsPtr scaled(out);
  RgbImage thumb(vips_image_get_width(out), vips_image_get_height(out));
  thumb.rgb = pixelsOf(out, "scale a logo");
  return thumb;
}

// Cells fill row by row: index kColumns starts the second row at the left. The point is the corner
// of the picture, not of the cell, so the frame lies outside it, up and to the left.
sheet::Point sheet::pictureOrigin(int index) {
  return {kGap + index % kColumns * (kCellWidth + kGap) + kFrame,
          kTitle + kGap + index / kColumns * (kCellHeight + kGap) + kFrame};
}

RgbImage contactSheet(std::string_view title, const std::vector<SheetLogo>& logos) {
  startVips();
  // Logos beyond kMaxLogos are left out, which bounds the height of the sheet.
  const int count = std::min(static_cast<int>(logos.size()), kMaxLogos);
  // At least one column, so that an empty list still gives a sheet wide enough to hold its title.
  // With fewer logos than kColumns the sheet is narrower, and pictureOrigin still fits because the
  // index never leaves the first row.
  const int columns = std::clamp(count, 1, kColumns);
  // Rounds up: kColumns + 1 logos take two rows, and none take no row.
  const int rows = (count + kColumns - 1) / kColumns;
  RgbImage image(kGap + columns * (kCellWidth + kGap), kTitle + kGap + rows * (kCellHeight + kGap));
  fill(image, 0, 0, image.width, image.height, kBackground);
  drawText(image, kGap, 12, image.width - 2 * kGap, kTitle - 12, title, "sans bold 16",
           {255, 255, 255});
  for (int i = 0; i < count; ++i) {
    const SheetLogo& logo = logos[static_cast<std::size_t>(i)];
    const Point origin = pictureOrigin(i);
    // The order decides the frame, the first mark lying outermost, and also the colour of the
    // status line below.
    std::vector<Rgb> marks;
    if (logo.installed) marks.push_back(kInstalled);
    if (logo.next) marks.push_back(kNext);
    if (logo.skipped) marks.push_back(kSkipped);
    drawMarks(image, origin, marks);
    drawPicture(image, origin, logo);
    const int left = origin.x - kFrame, top = origin.y + kThumbHeight + kFrame + 6;
    drawText(image, left, top, kCellWidth, 22, dos::cp437ToUtf8(logo.name), "sans bold 14",
             {255, 255, 255});
    // A skipped logo gets its own red even when it is also installed; otherwise the text takes the
    // colour of the outermost band, or grey without marks.
    const Rgb status_colour = marks.empty()  ? Rgb{200, 200, 200}
                              : logo.skipped ? Rgb{255, 110, 110}
                                             : marks.front();
    drawText(image, left, top + 24, kCellWidth, kLabel - 30, statusOf(logo), "sans 12",
             status_colour);
  }
  return image;
}

}  // namespace rotela::logo
