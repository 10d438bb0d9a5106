// rotela-logo's pictures: one picture in every format that Debian's own
// converters write, an EXIF-rotated photograph, and pictures that declare
// more pixels than are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "logo/bmp.h"
#include "support/test_support.h"

namespace rotela::test {
namespace {

// Writes pictures with Pillow, turns them into other formats with the host's converters, makes
// logos of them with the built rotela-logo and compares the results. Every test works in a
// temporary folder of its own, and the programs get that folder to run in, so plain file names do.
// The order of the steps matters, since each reads what an earlier one wrote. A converter that is
// missing skips the test, while one that runs and fails makes it fail.
std::string python() {
  return exists("/usr/bin/python3") ? "/usr/bin/python3" : hostProgram("python3", "python3-pil");
}

ProcessResult logoTool(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv = {binaryDir() + "/rotela-logo"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {dir, {}, ""});
}

// Read `missing` first: when it is set, `fault` holds the reason for skipping and not a failure of
// the converter.
struct Converted {
  bool missing = false;  ///< the converter is not installed
  std::string fault;     ///< empty when it ran well
};

// Runs a converter (a program on PATH and its arguments) in `dir`.
Converted convert(const std::string& dir, std::vector<std::string> argv) {
  // Only the lookup stands in the try block, so an error raised while the converter runs is not
  // mistaken for a missing program.
  try {
    argv[0] = hostProgram(argv[0], "the package that brings " + argv[0]);
  } catch (const std::runtime_error& missing) {
    return {true, missing.what()};
  }
  const ProcessResult run = runProcess(argv, {dir, {}, ""});
  // Both streams go into the fault, because converters differ in where they write their
  // complaints.
  return {false, run.exit_status == 0 ? "" : argv[0] + ": " + run.output + run.errors};
}

// Runs each converter in turn; the test is skipped when one is not installed.
#define CONVERT_ALL(dir, steps)                             \
  for (const std::vector<std::string>& step : steps) {      \
    const Converted converted = convert(dir, step);         \
    if (converted.missing) GTEST_SKIP() << converted.fault; \
    ASSERT_EQ(converted.fault, "");                         \
  }

// A 200x150 picture with soft and hard edges, colour and transparency.
constexpr const char* kPicture =
    "from PIL import Image, ImageDraw\n"
    "im = Image.new('RGBA', (200, 150), (30, 60, 160, 255))\n"
    "d = ImageDraw.Draw(im)\n"
    "for x in range(200): d.line((x, 0, x, 40), fill=(x, 255 - x, 90, 255))\n"
    "d.ellipse((60, 50, 140, 130), fill=(250, 220, 0, 255), outline=(0, 0, 0, 255), width=4)\n"
    "d.rectangle((150, 100, 195, 145), fill=(0, 0, 0, 0))\n"
    "d.text((10, 120), 'Rotela', fill=(255, 255, 255, 255))\n"
    "im.save('picture.png')\n";

// The same size, background and disc as kPicture: #1e3ca0 is (30, 60, 160), #fadc00 is (250, 220,
// 0), and a radius of 40 about (100, 90) spans the box from (60, 50) to (140, 130). The colour
// bands, the clear square and the text are absent, so its logo is not compared with the PNG's.
constexpr const char* kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='150'>"
    "<rect width='200' height='150' fill='#1e3ca0'/>"
    "<circle cx='100' cy='90' r='40' fill='#fadc00' stroke='#000' stroke-width='4'/></svg>";

TEST(LogoPictures, EveryFormatBecomesAGoodLogoThatPillowAndImageMagickReadAsWeDo) {
  TempDir dir;
  ASSERT_EQ(runProcess({python(), "-c", kPicture}, {dir.path(), {}, ""}).exit_status, 0);
  writeFile(dir / "picture.svg", kSvg);
  // These run from top to bottom, and tiffcp needs the plain.tif of the step before it. The BMP is
  // flattened onto black first, the colour that transparency is to have in the logo.
  const std::vector<std::vector<std::string>> converters = {
      {"convert", "picture.png", "picture.jpg"},
      {"convert", "picture.png", "picture.gif"},
      {"convert", "picture.png", "-background", "black", "-alpha", "remove", "BMP3:picture.bmp"},
      {"convert", "picture.png", "picture.ppm"},
      {"convert", "picture.png", "picture.tga"},
      {"convert", "picture.png", "picture.psd"},
      {"convert", "picture.png", "plain.tif"},
      {"tiffcp", "-c", "lzw", "plain.tif", "picture.tif"},
      {"cwebp", "-quiet", "-q", "90", "picture.png", "-o", "picture.webp"},
      {"heif-enc", "-q", "90", "picture.png", "-o", "picture.heic"},
      {"convert", "picture.png", "picture.avif"},
      {"cjxl", "--quiet", "picture.png", "picture.jxl"},
  };
  // A macro because GTEST_SKIP and ASSERT_EQ return from the function they stand in; within a
  // helper they would leave the helper alone and the test would go on.
  CONVERT_ALL(dir.path(), converters);

  std::string png_logo;
  // Grows by three file names for each format, 39 for the 13 below, and is run once after the
  // loop, so that Python starts a single time for all of them.
  std::vector<std::string> judge = {python(), ROTELA_LOGO_ORACLE, "logo"};
  // "png" has to come first: its logo is kept in png_logo, which the lossless formats are compared
  // with later in the loop.
  for (const std::string format : {"png", "jpg", "gif", "bmp", "ppm", "tga", "psd", "tif", "webp",
                                   "heic", "avif", "jxl", "svg"}) {
    SCOPED_TRACE(format);
    const ProcessResult made =
        logoTool({"make", "picture." + format, "-o", format + ".RLE"}, dir.path());
    ASSERT_EQ(made.exit_status, 0) << made.errors;
    ASSERT_EQ(
        logoTool({"show", format + ".RLE", "-o", format + "-shown.png"}, dir.path()).exit_status,
        0);
    // ImageMagick reads the logo on its own here, giving the judge a second reading beside the one
    // from `show`.
    const std::vector<std::vector<std::string>> magick = {
        {"convert", format + ".RLE", "PNG24:" + format + "-magick.png"}};
    CONVERT_ALL(dir.path(), magick);
    judge.insert(judge.end(), {format + ".RLE", format + "-shown.png", format + "-magick.png"});
    // Lossless formats hold the PNG's pixels (transparency black), so they give
    // its very logo: the same upright, in the same colours.
    const std::string logo = *readFile(dir / (format + ".RLE"));
    if (format == "png") png_logo = logo;
    // Formats left out either lose detail, hold fewer colours or differ in content, so their logos
    // are left to the judge. A plain comparison inside EXPECT_TRUE also keeps two binary files out
    // of the failure message.
    if (format == "ppm" || format == "tif" || format == "psd" || format == "tga") {
      EXPECT_TRUE(logo == png_logo) << "a logo other than the PNG's";
    }
  }
  const ProcessResult judged = runProcess(judge, {dir.path(), {}, ""});
  EXPECT_EQ(judged.exit_status, 0) << judged.output << judged.errors;
}

TEST(LogoPictures, AnExifRotatedPhotographIsTheLogoOfThePhotographTurnedByHand) {
  TempDir dir;
  // Stored 480x640, shown 640x480 once turned: no scaling, so the pixels must agree exactly.
  ASSERT_EQ(runProcess({python(), "-c",
                        "from PIL import Image, ImageDraw\n"
                        "im = Image.new('RGB', (480, 640), (20, 40, 120))\n"
                        "d = ImageDraw.Draw(im)\n"
                        "d.rectangle((0, 0, 240, 160), fill=(240, 30, 30))\n"
                        "d.ellipse((200, 300, 460, 620), fill=(250, 230, 60))\n"
                        "im.save('stored.png')\n"},
                       {dir.path(), {}, ""})
                .exit_status,
            0);
  // Orientation 6: the stored picture is shown turned a quarter clockwise.
  const std::vector<std::vector<std::string>> converters = {
      {"convert", "stored.png", "-quality", "95", "photo.jpg"},
      {"exiftool", "-q", "-overwrite_original", "-Orientation=6", "-n", "photo.jpg"},
      {"convert", "photo.jpg", "-auto-orient", "PNG24:turned.png"},
  };
  // The tag is written into photo.jpg before the last step reads it. The turned picture comes from
  // photo.jpg and not from stored.png, so both logos start from the same JPEG losses and can be
  // equal byte for byte. With -n, exiftool takes the 6 as the tag's number.
  CONVERT_ALL(dir.path(), converters);
  ASSERT_EQ(logoTool({"make", "photo.jpg", "-o", "PHOTO.RLE"}, dir.path()).exit_status, 0);
  ASSERT_EQ(logoTool({"make", "turned.png", "-o", "TURNED.RLE"}, dir.path()).exit_status, 0);
  EXPECT_EQ(*readFile(dir / "PHOTO.RLE"), *readFile(dir / "TURNED.RLE"));
}

TEST(LogoPictures, AColourProfileIsTurnedIntoSrgb) {
  const std::string icc = "/usr/share/color/icc/ghostscript";
  if (!exists(icc + "/rommrgb.icc"))
    GTEST_SKIP() << "libgs-common's colour profiles are not installed";
  TempDir dir;
  ASSERT_EQ(
      runProcess({python(), "-c",
                  "from PIL import Image, ImageDraw\n"
                  "im = Image.new('RGB', (320, 240), (255, 255, 255)); d = ImageDraw.Draw(im)\n"
                  "d.rectangle((0, 0, 159, 119), fill=(255, 0, 0)); d.rectangle((160, 0, 319, "
                  "119), fill=(0, 0, 255))\n"
                  "d.rectangle((0, 120, 159, 239), fill=(128, 128, 128)); im.save('srgb.png')\n"},
                 {dir.path(), {}, ""})
          .exit_status,
      0);
  // The same colours as numbers of ROMM RGB, with that profile in the file.
  const std::vector<std::vector<std::string>> converters = {{"convert", "srgb.png", "-profile",
                                                             icc + "/srgb.icc", "-profile",
                                                             icc + "/rommrgb.icc", "romm.png"}};
  // For a picture that carries no profile, ImageMagick's first -profile says what its numbers mean
  // and the second converts them. Without the first there would be nothing to convert from.
  CONVERT_ALL(dir.path(), converters);
  ASSERT_EQ(logoTool({"make", "srgb.png", "-o", "SRGB.RLE"}, dir.path()).exit_status, 0);
  ASSERT_EQ(logoTool({"make", "romm.png", "-o", "ROMM.RLE"}, dir.path()).exit_status, 0);
  // These are palette indexes, one for each pixel, so the comparison below counts equal choices of
  // colour and not how far two colours lie apart.
  const std::vector<std::uint8_t> a = logo::decodeIndexedBmp(*readFile(dir / "SRGB.RLE")).pixels;
  const std::vector<std::uint8_t> b = logo::decodeIndexedBmp(*readFile(dir / "ROMM.RLE")).pixels;
  // The loop reads b at every index of a, so unequal sizes must end the test here.
  ASSERT_EQ(a.size(), b.size());
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  // A rounding here and there may tip a pixel of the dither, no more.
  EXPECT_GT(static_cast<double>(same) / static_cast<double>(a.size()), 0.99);
}

// Gives the low `bytes` bytes of `value`, lowest first, as TGA stores its sizes: 23000 is 0x59D8
// and becomes D8 59. Higher bits are dropped, and `bytes` must not pass 4, since a shift by 32 is
// undefined for this type.
std::string little(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

// The files are cheap to make since only their headers are large. The PNG's one row is 180001
// bytes, a filter byte and 60000 pixels of three. In the JPEG, the frame marker FF C0 is followed
// by two bytes of length and one of precision, so height and width are the four bytes from offset
// 5.
TEST(LogoPictures, APictureDeclaringTooManyPixelsIsRefusedBeforeItIsDecoded) {
  TempDir dir;
  // An 18-byte TGA header: uncompressed true colour, 23000x23000, 24 bits.
  writeFile(dir / "huge.tga", std::string("\0\0\2", 3) + std::string(9, '\0') + little(23000, 2) +
                                  little(23000, 2) + std::string("\x18\0", 2));
  // A PNG of one row of 60000 whose header says 60000x60000; a small real
  // JPEG whose frame header is made to say 60000x60000.
  ASSERT_EQ(
      runProcess({python(), "-c",
                  "from PIL import Image\n"
                  "import io, struct, zlib\n"
                  "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', "
                  "zlib.crc32(t + d))\n"
                  "open('huge.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', "
                  "struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0))"
                  " + chunk(b'IDAT', zlib.compress(bytes(180001))) + chunk(b'IEND', b''))\n"
                  "b = io.BytesIO(); Image.new('RGB', (16, 16), (9, 99, 199)).save(b, 'JPEG')\n"
                  "j = bytearray(b.getvalue()); at = j.index(b'\\xff\\xc0')\n"
                  "j[at + 5:at + 9] = (60000).to_bytes(2, 'big') * 2\n"
                  "open('huge.jpg', 'wb').write(j)\n"},
                 {dir.path(), {}, ""})
          .exit_status,
      0);
  // 23000x23000 is 529 million pixels. 60000x60000 is 3600 million, which no longer fits a signed
  // 32-bit integer, so those two cases also catch a count that wraps round to a small or negative
  // number.
  const std::pair<const char*, const char*> cases[] = {
      {"huge.tga", "23000x23000"}, {"huge.png", "60000x60000"}, {"huge.jpg", "60000x60000"}};
  for (const auto& [picture, size] : cases) {
    SCOPED_TRACE(picture);
    const ProcessResult made = logoTool({"make", picture, "-o", "HUGE.RLE"}, dir.path());
    // Status 1 is for a picture that is refused; a command line that is refused gives 2.
    EXPECT_EQ(made.exit_status, 1);
    EXPECT_NE(made.errors.find(std::string(picture) + ": the picture declares " + size +
                               " pixels, more than the 200 million this tool reads"),
              std::string::npos)
        << made.errors;
    // All cases share this output name, so a file left by one would also show in those after it.
    EXPECT_FALSE(exists(dir / "HUGE.RLE"));
  }
}

}  // namespace
}  // namespace rotela::test
