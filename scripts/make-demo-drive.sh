#!/usr/bin/env bash
# Makes the demo drive folder: stand-ins for the Windows files and an RLE.ZIP
# of logos that rotela-logo makes from pictures we draw, zipped with Info-ZIP's zip.
# Usage: make-demo-drive.sh DRAW_PICTURE_PROGRAM ROTELA_LOGO_PROGRAM OUTPUT_FOLDER
set -euo pipefail
draw_picture=$1
rotela_logo=$2
drive=$3
rm -rf "$drive"
mkdir -p "$drive/WINDOWS/SYSTEM" "$drive/WINDOWS/RLE"
# Plainly marked stand-ins: not Windows' own code, only bytes to be joined.
printf 'ROTELA DEMO STAND-IN FOR WIN.CNF, NOT WINDOWS CODE\r\n\032' > "$drive/WINDOWS/SYSTEM/WIN.CNF"
printf 'ROTELA DEMO STAND-IN FOR VGALOGO.LGO, NOT WINDOWS CODE\r\n\032' > "$drive/WINDOWS/SYSTEM/VGALOGO.LGO"
printf 'ROTELA DEMO STAND-IN FOR THE FIRST WIN.COM\r\n' > "$drive/WINDOWS/WIN.COM"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pattern in sunset checks rings frame noise; do
  "$draw_picture" "$work/$pattern.bmp" "$pattern"
done
(cd "$work" && "$rotela_logo" make sunset.bmp checks.bmp rings.bmp frame.bmp >/dev/null)
# Kept too large on purpose, to show how rotela skips such a logo.
(cd "$work" && "$rotela_logo" make --any-size noise.bmp >/dev/null)
(cd "$work" && zip -q -X -9 "$drive/WINDOWS/RLE/RLE.ZIP" SUNSET.RLE CHECKS.RLE RINGS.RLE FRAME.RLE NOISE.RLE)
