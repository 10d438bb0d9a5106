#!/usr/bin/env bash
# Builds Rotela, makes a small demo drive in demo/drive and runs a rotation on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
drive="$PWD/demo/drive"
rm -rf "$drive"
mkdir -p "$drive/WINDOWS/SYSTEM"
# Stand-ins for the Windows files: bytes of our own, not Windows' code.
printf 'ROTELA STAND-IN FOR WIN.CNF\r\n' > "$drive/WINDOWS/SYSTEM/WIN.CNF"
printf 'ROTELA STAND-IN FOR WIN.COM\r\n' > "$drive/WINDOWS/WIN.COM"
cd "$drive"
for run in 1 2; do
  echo "--- run $run of rotela in $drive"
  ROTELA_SOUND=${ROTELA_SOUND:-bell} "$OLDPWD/build/bin/rotela"
done
echo "--- WINDOWS/ now holds: $(ls "$drive/WINDOWS" | tr '\n' ' ')"
