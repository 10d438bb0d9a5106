// The logo tool's own rules: the RLE4 codec, the checks of a logo and of an
// archive of logos, and the names it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <regex>

#include "logo/bmp.h"
#include "logo/fitting.h"
#include "logo/logo_check.h"
#include "logo/logo_maker.h"
#include "logo/palette.h"
#include "logo/rle.h"

namespace rotela::logo {
namespace {

// Pixels are filled as one flat array, so a repeat can carry over from the end of one row to the
// start of the next. `run_bias` is the percentage chance of copying the previous pixel: at 0 every
// pixel is drawn afresh, at 99 nearly all are copies. `colours` must not exceed 16 for a bitmap
// meant for RLE4.
IndexedImage randomBitmap(int width, int height, int colours, int run_bias, std::mt19937& random) {
  IndexedImage image(width, height);
  image.palette = standardPalette();
  std::uniform_int_distribution<int> colour(0, colours - 1), stay(0, 99);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = (i > 0 && stay(random) < run_bias)
                          ? image.pixels[i - 1]
                          : static_cast<std::uint8_t>(colour(random));
  }
  return image;
}

// The size estimate must match the encoder's real output to the byte, not merely bound it. A
// decoding fault ends this helper through ASSERT_EQ before the pixels are compared, but the
// calling test carries on with its next bitmap.
void expectRoundTrip(const IndexedImage& image) {
  const std::string stream = encodeRle4(image);
  EXPECT_EQ(stream.size(), rle4Size(image));
  const RleDecoded decoded = decodeRle(stream, image.width, image.height, 4);
  ASSERT_EQ(decoded.fault, "");
  EXPECT_EQ(decoded.bitmap.pixels, image.pixels);
}

TEST(Rle4, EncoderAndDecoderAgreeOnRandomBitmapsOfOddAndEvenWidths) {
  std::mt19937 random(20261220);
  // A run's count is a single byte, so 255 is the longest run; the widths lie on both sides of
  // that limit, and the odd ones end a row on half a byte.
  for (const int width : {1, 2, 3, 5, 254, 255, 256, 257, 511, 640, 641}) {
    for (const int bias : {0, 50, 90, 99}) {
      SCOPED_TRACE(testing::Message() << width << " wide, " << bias << "% runs");
      expectRoundTrip(randomBitmap(width, 7, 16, bias, random));
    }
  }
}

TEST(Rle4, LiteralsOfEveryLengthAndRunsAtRowEndsRoundTrip) {
  // Row n: a literal stretch of n pixels that never repeats a pair, then a run
  // of one colour to the row's end (or none where the literal fills the row).
  const int width = 300;
  IndexedImage image(width, 256);
  for (int n = 0; n < 256; ++n) {
    for (int x = 0; x < width; ++x) {
      // Neighbours differ by 5 or 6 and pixels two apart by 10 or 11, modulo 16, so neither is
      // ever equal. The literal comes out as 0, 5, 10, 0, 5, 10 and so on, which no two-colour
      // RLE4 run can cover beyond two pixels. The 9 does not occur in it, so the closing run
      // starts exactly at x = n.
      image.pixels[static_cast<std::size_t>(n) * width + x] =
          static_cast<std::uint8_t>(x < n ? (x * 5 + x / 3) % 16 : 9);
    }
  }
  expectRoundTrip(image);
  // Pairs that alternate all along a row, of every width up to past one run.
  for (int w = 1; w <= 520; w += 37) {
    // One RLE4 run alternates between the two colours of its byte, so 12, 3, 12, 3 is a single
    // run. Where a run is cut after an odd count such as 255, the next one has to start with the
    // other colour.
    IndexedImage pairs(w, 2);
    for (int x = 0; x < w; ++x)
      pairs.pixels[x] = pairs.pixels[w + x] = static_cast<std::uint8_t>(x % 2 ? 3 : 12);
    expectRoundTrip(pairs);
  }
}

TEST(Rle4, DecoderReadsOddAbsoluteRunsAndDeltasOfOtherEncoders) {
  // 3 pixels absolute (2 bytes, padded to 4), delta 1 right, a run of 1; end of bitmap.
  const std::string stream("\0\x03\x12\x30\0\x02\x01\x00\x01\x40\0\x01", 12);
  const RleDecoded decoded = decodeRle(stream, 5, 1, 4);
  ASSERT_EQ(decoded.fault, "");
  // The pixel the delta jumps over, the fourth, was never written and must read as colour 0. The
  // final run of one takes the high half of 0x40, which is 4.
  EXPECT_EQ(decoded.bitmap.pixels, (std::vector<std::uint8_t>{1, 2, 3, 0, 4}));
}

TEST(Rle4, DecoderNamesBrokenStreams) {
  struct Case {
    const char* what;
    std::string stream;
    const char* fault;
  };
  // All streams are decoded as 4x2. In the cut stream the 6 promised pixels need 3 bytes and only
  // one is there; they would also overrun the row of 4, so the missing bytes have to be named even
  // though both faults apply.
  const Case cases[] = {
      {"no end-of-bitmap", std::string("\x04\x11", 2), "stops before its end-of-bitmap code"},
      {"cut inside an absolute run", std::string("\0\x06\x12", 3), "stops inside an absolute run"},
      {"a run past the row", std::string("\x05\x11\0\x01", 4), "overruns its row"},
      {"an absolute run past the row", std::string("\0\x06\x12\x34\x56\0\0\x01", 8),
       "overruns its row"},
      {"rows beyond the last", std::string("\x04\x11\0\0\x04\x11\0\0\x01\x11\0\x01", 12),
       "beyond the last row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RleDecoded decoded = decodeRle(c.stream, 4, 2, 4);
    EXPECT_NE(decoded.fault.find(c.fault), std::string::npos) << decoded.fault;
  }
}

TEST(ColourMap, GivesTheNearestColourInEveryCell) {
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> value(0, 255);
  Palette scattered;
  for (int i = 0; i < 16; ++i) {
    scattered.push_back({static_cast<std::uint8_t>(value(random)),
                         static_cast<std::uint8_t>(value(random)),
                         static_cast<std::uint8_t>(value(random))});
  }
  // Equal colours and colours a step apart, where the first of equals must win.
  const Palette ties = {{0, 0, 0},   {2, 0, 0},   {2, 0, 0},      {1, 1, 1},
                        {200, 8, 7}, {201, 8, 7}, {255, 255, 255}};
  // The braced list holds its own copies of the palettes, which live until the loop ends.
  for (const Palette& palette : {standardPalette(), scattered, ties}) {
    const ColourMap colours(palette);
    int wrong = 0;
    // The corners of every cell of the table and a value inside each.
    std::vector<int> values;
    // The table's cells are 8 values wide, so this gives 0, 3, 7, 8, 11, 15 and so on up to 255:
    // 96 values a channel and 884,736 colours for each palette.
    for (int cell = 0; cell < 256; cell += 8)
      values.insert(values.end(), {cell, cell + 3, cell + 7});
    for (const int r : values) {
      for (const int g : values) {
        for (const int b : values) {
          // The counter moves only on a mismatch, so a broken table reports its first five wrong
          // colours per palette instead of flooding the log.
          if (colours(r, g, b) != nearestColour(palette, r, g, b) && wrong++ < 5) {
            ADD_FAILURE() << "(" << r << ", " << g << ", " << b << ") of a palette of "
                          << palette.size();
          }
        }
      }
    }
  }
}

// A logo file as it comes from the writer, with a bitmap of `fill`.
std::string goodLogo(std::uint8_t fill = 1) {
  IndexedImage image(kLogoWidth, kLogoHeight);
  image.palette = standardPalette();
  std::fill(image.pixels.begin(), image.pixels.end(), fill);
  return writeRle4Bmp(image);
}

// Writes little-endian, as BMP headers are: 320 becomes 40 01 00 00 in hex. The four bytes must
// already exist, since the string is not extended.
void set32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// `logo` with its stream replaced by `stream`, sizes kept consistent.
std::string withStream(std::string logo, const std::string& stream) {
  // The stream starts at 118: 14 bytes of file header, 40 of info header and 16 palette entries of
  // 4 bytes. Offset 2 holds the file's size and offset 34 the stream's; both are rewritten so that
  // a check of the stream is not preceded by a complaint about sizes.
  logo.resize(118);
  logo += stream;
  set32(logo, 2, static_cast<std::uint32_t>(logo.size()));
  set32(logo, 34, static_cast<std::uint32_t>(stream.size()));
  return logo;
}

TEST(LogoCheck, NamesEachFaultOfABrokenLogo) {
  // Offset 28 holds the bits per pixel and offset 30 the compression, where 1 is RLE8 and 0 is
  // none. Setting the low byte is enough for such small values.
  std::string rle8 = goodLogo();
  rle8[28] = 8;
  rle8[30] = 1;
  std::string deep = goodLogo();
  deep[28] = 24;
  deep[30] = 0;
  std::string truncated = goodLogo();
  // Dropping the last 2 bytes removes the end-of-bitmap code and leaves the rows whole.
  truncated = withStream(truncated, truncated.substr(118, truncated.size() - 118 - 2));
  // A whole row of 640 and then 4 more pixels on it.
  const std::string overrun =
      withStream(goodLogo(), std::string("\xFF\x11\xFF\x11\x82\x11\x04\x11\0\x01", 10));
  std::string large = goodLogo();
  // The stream's length must be taken before the padding is added. The header then gives the true
  // stream and the padded file, so being one byte over the limit is the fault under test.
  const std::size_t stream = large.size() - 118;
  large += std::string(kMaxLogoBytes + 1 - large.size(), '\0');
  set32(large, 2, static_cast<std::uint32_t>(large.size()));
  set32(large, 34, static_cast<std::uint32_t>(stream));
  std::string small = goodLogo();
  set32(small, 18, 320);
  // A few kilobytes that claim 4 GB of pixels.
  std::string huge = goodLogo();
  // Offsets 18 and 22 are width and height. The claim is about 4.29 billion pixels, so the
  // dimensions have to be refused before a bitmap of that size is allocated.
  set32(huge, 18, 65535);
  set32(huge, 22, 65535);
  struct Case {
    const char* what;
    std::string bytes;
    const char* problem;
  };
  const Case cases[] = {
      {"RLE8", rle8, "compressed as RLE8, not RLE4"},
      {"24-bit", deep, "24 bits a pixel, not 4"},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16),
       "not a BMP file: it is a PNG picture"},
      {"text", "hello", "not a BMP file"},
      {"a truncated stream", truncated, "stops before its end-of-bitmap code"},
      {"an overrun", overrun, "overruns its row"},
      {"47,609 bytes", large, "47,609 bytes, more than the 47,608"},
      {"320 wide", small, "320x480, not 640x480"},
      {"65535x65535", huge, "65535x65535, more than the 16777216 pixels this tool decodes"},
      {"a file size that lies", goodLogo().substr(0, 200), "the header gives the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = logoProblems(c.bytes);
    ASSERT_FALSE(problems.empty());
    bool named = false;
    // One broken logo may have several problems, so it is enough that one of them contains the
    // expected words.
    for (const std::string& p : problems) named = named || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(named) << testing::PrintToString(problems);
  }
  EXPECT_TRUE(logoProblems(goodLogo()).empty()) << testing::PrintToString(logoProblems(goodLogo()));
}

TEST(LogoSearch, ChoosesTheSameLogoOnOneThreadAsOnAll) {
  // Noisy gradients on black at limits that take a run weight at every
  // strength: a small picture in blocks (rendered whole, cheap), and one of
  // the logo's size (its weights searched on estimates).
  std::mt19937 random(20261221);
  // Byte i belongs to pixel i / 3 and channel i % 3. Byte 5 has gradient 1 + 80 = 81 and, with
  // noise of -30 to 30, ends between 51 and 111. The cast to int comes before the subtraction,
  // which in unsigned arithmetic would wrap. The generator is shared, so the order in which
  // pictures are made decides their noise.
  auto noisyGradient = [&](FittedPicture picture) {
    for (std::size_t i = 0; i < picture.pixels.rgb.size(); ++i) {
      const int gradient = static_cast<int>(i / 3 % 160 + i % 3 * 40);
      picture.pixels.rgb[i] = static_cast<std::uint8_t>(
          std::clamp(gradient + static_cast<int>(random() % 61) - 30, 0, 255));
    }
    return picture;
  };
  const FittedPicture small =
      noisyGradient({RgbImage(kLogoWidth / 4, kLogoHeight / 4), 1, 240, 180});
  const FittedPicture whole = noisyGradient({RgbImage(kLogoWidth, kLogoHeight), 1, 0, 0});
  // The cases refer to the pictures without copying them, so both pictures have to outlive the
  // array.
  const struct {
    const FittedPicture& picture;
    std::size_t limit;
  } cases[] = {{small, 8000}, {small, 4000}, {whole, kMaxLogoBytes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture.pixels.width << " wide, limit " << c.limit);
    const FitResult all = searchFit(c.picture, standardPalette(), c.limit);
    const FitResult one = searchFit(c.picture, standardPalette(), c.limit, 1);
    ASSERT_TRUE(all.chosen.has_value());
    // A run weight of 0 would mean the limit never pressed, and the comparison below would leave
    // the weight search untested.
    EXPECT_GT(all.tried[*all.chosen].rendering.run_weight, 0);
    EXPECT_EQ(one.chosen, all.chosen);
    // Fatal on purpose: the loop indexes both lists by the same i.
    ASSERT_EQ(one.tried.size(), all.tried.size());
    for (std::size_t i = 0; i < all.tried.size(); ++i) {
      EXPECT_EQ(one.tried[i].file_bytes, all.tried[i].file_bytes)
          << all.tried[i].rendering.describe();
      EXPECT_EQ(one.tried[i].rendering.run_weight, all.tried[i].rendering.run_weight);
    }
    EXPECT_EQ(one.bitmap.pixels, all.bitmap.pixels);
  }
}

TEST(LogoMaker, SpendsTheBudgetAndNamesTheSmallestRenderingWhenNothingFits) {
  // Noise: every run the logo has is one the search made.
  std::mt19937 random(20261222);
  RgbImage noise(kLogoWidth, kLogoHeight);
  for (std::uint8_t& value : noise.rgb) value = static_cast<std::uint8_t>(random());
  MakeOptions options;
  for (const std::size_t limit : {kMaxLogoBytes, std::size_t{20000}, std::size_t{8000}}) {
    options.limit_bytes = limit;
    const MadeLogo made = makeLogo(noise, options, "noise.png");
    EXPECT_LE(made.bytes.size(), limit);
    // Fitting is not enough, as a needlessly coarse logo would fit too. At a limit of 20,000 the
    // file must take between 18,000 and 20,000 bytes.
    EXPECT_GE(made.bytes.size(), limit * 9 / 10) << made.chosen.rendering.describe();
    EXPECT_TRUE(logoProblems(made.bytes).empty());
    // Decoding and writing again must give the same bytes, so the file is exactly what the writer
    // produces for its own pixels.
    EXPECT_EQ(made.bytes, writeRle4Bmp(decodeIndexedBmp(made.bytes)));
  }
  options.limit_bytes = 1000;
  try {
    (void)makeLogo(noise, options, "noise.png");
    ADD_FAILURE() << "a logo was made";
  } catch (const posix::Refusal& error) {
    // regex_match has to cover the whole message, and the smallest rendering it names must be one
    // described with a run weight.
    EXPECT_TRUE(std::regex_match(error.what(),
                                 std::regex("noise.png: no rendering fits in 1,000 bytes; the "
                                            "smallest, .*run weight.*, takes [0-9,]+ .*")))
        << error.what();
  }
}

}  // namespace
}  // namespace rotela::logo

namespace rotela::logo {
namespace {

TEST(LogoMaker, KeepsTheBlackOfAFlatLogosOutlinesFreeOfStrayColours) {
  // Red and yellow discs in black rings of 10 pixels on white, edges smoothed
  // over a pixel as a scaled-down drawing has them.
  RgbImage flat(kLogoWidth, kLogoHeight);
  std::vector<bool> black_around(flat.pixelCount());
  // Gives the share of a pixel covered by the ring: 0.5 on either edge, 1 from half a pixel
  // inside, 0 from half a pixel outside. For a ring from 150 to 160, a distance of 150.25 gives
  // 0.75.
  auto ring = [](double distance, double inner, double outer) {
    return std::clamp(std::min(distance - inner, outer - distance) + 0.5, 0.0, 1.0);
  };
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      const double a = std::hypot(x - 220.0, y - 240.0), b = std::hypot(x - 450.0, y - 200.0);
      const double edge = std::max(ring(a, 150, 160), ring(b, 100, 110));
      // An inner radius of -1 makes the ring a solid disc, fully covered even at its centre. The
      // factor 1 - edge keeps fill and edge together at 1 or less, so the paper's share cannot go
      // negative. Black adds nothing to the sum and has no term.
      const double fill = std::max(ring(a, -1, 150), ring(b, -1, 100)) * (1 - edge);
      // The colour changes at 155, midway through the first disc's ring, where the black is
      // complete and hides the switch.
      const bool red = a < 155;
      const double paper[3] = {255, 255, 255},
                   inside[3] = {230, red ? 30.0 : 210.0, red ? 40.0 : 0.0};
      for (int k = 0; k < 3; ++k) {
        const double value = (1 - edge - fill) * paper[k] + fill * inside[k];
        flat.rgb[(static_cast<std::size_t>(y) * kLogoWidth + x) * 3 + k] =
            static_cast<std::uint8_t>(value + 0.5);
      }
      // Marks only distances 153 to 157 and 103 to 107, well inside the rings and clear of their
      // smoothed edges, where a mixed colour would be legitimate. Comparing with 1 is exact
      // because clamp returns its bound.
      black_around[static_cast<std::size_t>(y) * kLogoWidth + x] =
          ring(a, 152.5, 157.5) == 1 || ring(b, 102.5, 107.5) == 1;
    }
  }
  const MadeLogo made = makeLogo(flat, MakeOptions{}, "flat.png");
  const IndexedImage logo = decodeIndexedBmp(made.bytes);
  int strays = 0;
  // The picture already has the logo's size, so index i means the same pixel in both; colour 0
  // counts as black.
  for (std::size_t i = 0; i < logo.pixels.size(); ++i)
    strays += black_around[i] && logo.pixels[i] != 0;
  EXPECT_EQ(strays, 0) << made.chosen.rendering.describe();
}

}  // namespace
}  // namespace rotela::logo
