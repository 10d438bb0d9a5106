#include "logo/commands.h"

namespace rotela::logo {

std::string usageText() {
  return R"(Usage: rotela-logo COMMAND [ARGUMENTS]
Makes, checks and shows Windows 3.1 startup logos (640x480, 16 colours, RLE4).

  make PICTURE... [-o NAME.RLE] [--replace] [--fill] [--palette standard|adaptive]
      Makes each PNG, JPEG, GIF or BMP picture into a logo of at most 47,608
      bytes, NAME.RLE in this folder (or the file -o names, for one picture).
      No file is overwritten: a name already here gets a short name of its
      own (ASTRON~1.RLE), and -o an existing file only with --replace.
      --fill crops the picture to cover the screen instead of letterboxing it.
      --palette adaptive picks 16 colours for the picture; only right where
      the display code loads the bitmap's own colour table.
      --any-size keeps the most faithful rendering even when it is too large.
  show FILE.RLE | RLE.ZIP [MEMBER] [-o OUT.PNG]
      Writes the logo as PNG, or draws it on the terminal without -o.
  check [RLE.ZIP | FILE.RLE...]
      Checks every logo as Windows and rotela will meet it; without an
      argument, the drive's \windows\rle\rle.zip. One line a problem.
  add RLE.ZIP PICTURE... [--name NAME] [--replace] [--fill] [--palette ...]
      Makes each picture into a logo (a good .RLE is taken as it is) and adds
      it to the archive under an 8.3 name from the picture's, or NAME; makes
      the archive and its folders if there are none. No member is replaced: a
      name taken gets a short name of its own (ASTRON~1.RLE), unless
      --replace replaces the member of that name.
  remove RLE.ZIP MEMBER...
      Takes the members out of the archive.
  rename RLE.ZIP MEMBER NEW
      Renames the member; the comment follows when it records it as installed.
  current [LOGODIR]
      The logo that the drive's WIN.COM holds, whether WIN.COM still ends with
      it, and the one rotela installs next.

RLE.ZIP may be a host path, or a DOS path (\WINDOWS\RLE\RLE.ZIP, C:\LOGOS\RLE.ZIP)
on the drive, found as rotela finds it (DOSDRIVE, DOSDRIVE_C, ...), also when
the drive is a disk image. add, remove and rename wait for a rotation on the
drive to end, as rotela's runs wait for each other.

Exit status: 0 when all is well, 1 on a failure or a problem found, 2 for a
command line it cannot take.
)";
}

}  // namespace rotela::logo
