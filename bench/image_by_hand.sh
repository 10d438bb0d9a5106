#!/usr/bin/env bash
# The rotation of an image drive done by hand with mtools, in place and
# unguarded, for the benchmark: copy the files out, rotate them as
# bench/by_hand.sh does, and copy what changed back over the old ones.
# Usage: image_by_hand.sh IMAGE
set -euo pipefail
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
image=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/WINDOWS/SYSTEM" "$work/WINDOWS/RLE"
mcopy -n -i "$image" ::/WINDOWS/SYSTEM/WIN.CNF ::/WINDOWS/SYSTEM/VGALOGO.LGO "$work/WINDOWS/SYSTEM/"
mcopy -n -i "$image" ::/WINDOWS/WIN.COM "$work/WINDOWS/"
mcopy -n -i "$image" ::/WINDOWS/RLE/RLE.ZIP "$work/WINDOWS/RLE/"
saved=0
mcopy -n -i "$image" ::/WINDOWS/WINCOM.SAV "$work/WINDOWS/" 2>/dev/null || saved=1
bash "$here/by_hand.sh" "$work" >/dev/null
mcopy -o -i "$image" "$work/WINDOWS/WIN.COM" ::/WINDOWS/
mcopy -o -i "$image" "$work/WINDOWS/RLE/RLE.ZIP" ::/WINDOWS/RLE/
[ "$saved" -eq 0 ] || mcopy -o -i "$image" "$work/WINDOWS/WINCOM.SAV" ::/WINDOWS/
