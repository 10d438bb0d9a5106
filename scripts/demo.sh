#!/usr/bin/env bash
# Builds Rotela, copies the demo drive that the build makes to demo/drive, and
# rotates its logo twice, showing which logo each run installed and what
# rotela-logo current then tells of the drive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
top=$PWD
drive="$top/demo/drive"
rm -rf "$drive"
mkdir -p "$top/demo"
cp -R "$top/build/demo-drive" "$drive"
cd "$drive"
export DOSDRIVE_C="$drive"
export ROTELA_SOUND=${ROTELA_SOUND:-bell}
for run in 1 2; do
  echo "--- run $run: rotela in $drive"
  "$top/build/bin/rotela"
  comment=$(unzip -zq WINDOWS/RLE/RLE.ZIP)
  echo "--- installed: ${comment% } (WINDOWS/WIN.COM is now $(stat -c %s WINDOWS/WIN.COM) bytes)"
  echo "--- rotela-logo current:"
  "$top/build/bin/rotela-logo" current
done
