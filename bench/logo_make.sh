#!/usr/bin/env bash
# Times `rotela-logo make` on a photograph-like picture of 640x480 and of
# 4000x3000 (drawn by Pillow), with peak memory (GNU time's maximum resident size).
# Usage: bench/logo_make.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tool=$(realpath "$build/bin/rotela-logo")
oracle=$(realpath "$(dirname "$0")/../tests/support/logo_oracle.py")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$oracle" draw "$work"
/usr/bin/python3 -c "from PIL import Image; Image.open('$work/photo.png').resize((4000, 3000), Image.BICUBIC).save('$work/big.png')"
for picture in photo.png big.png; do
  best=""
  for run in 1 2 3 4 5; do
    line=$(cd "$work" && /usr/bin/time -f "%e s, %M KB" "$tool" make "$picture" -o OUT.RLE 2>&1 >/dev/null)
    best=${best:-$line}
    [[ ${line%% *} < ${best%% *} ]] && best=$line
  done
  echo "$picture: best of 5: $best"
done
