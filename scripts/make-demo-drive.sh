#!/usr/bin/env bash
# Makes the demo drive folder: stand-ins for the Windows files and an RLE.ZIP
# of logos of our own, zipped with Info-ZIP's zip.
# Usage: make-demo-drive.sh MAKE_LOGO_PROGRAM OUTPUT_FOLDER
set -euo pipefail
make_logo=$1
drive=$2
rm -rf "$drive"
mkdir -p "$drive/WINDOWS/SYSTEM" "$drive/WINDOWS/RLE"
# Plainly marked stand-ins: not Windows' own code, only bytes to be joined.
printf 'ROTELA DEMO STAND-IN FOR WIN.CNF, NOT WINDOWS CODE\r\n\032' > "$drive/WINDOWS/SYSTEM/WIN.CNF"
printf 'ROTELA DEMO STAND-IN FOR VGALOGO.LGO, NOT WINDOWS CODE\r\n\032' > "$drive/WINDOWS/SYSTEM/VGALOGO.LGO"
printf 'ROTELA DEMO STAND-IN FOR THE FIRST WIN.COM\r\n' > "$drive/WINDOWS/WIN.COM"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pattern in bands checks diagonal frame noise; do
  "$make_logo" "$work/$pattern.rle" "$pattern"
done
(cd "$work" && zip -q -X -9 "$drive/WINDOWS/RLE/RLE.ZIP" bands.rle checks.rle diagonal.rle frame.rle noise.rle)
