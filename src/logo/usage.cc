/*
 * Holds the help text of rotela-logo, with its commands, their options and the exit statuses, as
 * one string for the caller to print.
 */
#include "logo/commands.h"

namespace rotela::logo {

// A raw string: line breaks, indentation and the backslashes of \windows\rle\rle.zip come out as
// typed, and the text ends with a newline. A closing parenthesis directly followed by a double
// quote would end it early. The limits, option names and defaults are plain words here, not taken
// from the code that applies them, so a change there has to be repeated by hand.
std::string usageText() {
  return R"(Usage: rotela-logo COMMAND [ARGUMENTS]
Makes, checks and shows Windows 3.1 startup logos (640x480, 16 colours, RLE4).

  make PICTURE... [-o NAME.RLE] [--fill] [--blocks|--smooth] [--palette standard|adaptive]
      Makes each picture (PNG, JPEG, GIF, BMP, WebP, TIFF, SVG, HEIC, AVIF,
      JPEG XL, PPM, TGA or PSD) into a logo of at most 47,608 bytes, NAME.RLE
      in this folder (or the file -o names, for one picture).
      --fill crops the picture to cover the screen instead of letterboxing it.
      --blocks scales in whole square blocks (the rule for pictures of at most
      160x120); --smooth scales smoothly always.
      --palette adaptive picks 16 colours for the picture; only right where
      the display code loads the bitmap's own colour table.
      --any-size keeps the most faithful rendering even when it is too large.
  show FILE.RLE | RLE.ZIP [MEMBER] [-o OUT.PNG]
      Writes the logo as PNG, or draws it on the terminal without -o.
  check [RLE.ZIP | FILE.RLE...]
      Checks every logo as Windows and rotela will meet it; without an
      argument, the drive's \windows\rle\rle.zip. One line a problem.
  add RLE.ZIP PICTURE... [--fill] [--palette standard|adaptive]
      Makes each picture into a logo (a good .RLE is taken as it is) and adds
      it to the archive under an 8.3 name from the picture's, or replaces the
      member of that name; makes the archive if there is none.
  current [LOGODIR]
      The logo that the drive's WIN.COM holds, whether WIN.COM still ends with
      it, and the one rotela installs next.

The drive is found as rotela finds it (DOSDRIVE, DOSDRIVE_C, ...).
Exit status: 0 when all is well, 1 on a failure or a problem found, 2 for a
command line it cannot take.
)";
}

}  // namespace rotela::logo
