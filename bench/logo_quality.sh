#!/usr/bin/env bash
# The logo tool's quality and speed on real pictures from Debian's packages,
# beside today's tool (a build of an earlier commit) and GIMP 2.10's indexed
# conversion to the VGA palette.
#
# Each picture is first fitted to 640x480 (ImageMagick; pictures of at most
# 160x120 in whole blocks), and that reference is what every tool renders and
# what the logos are measured against (bench/logo_measure.py): SSIMb and PSNRb
# are taken after a Gaussian blur of sigma 1.5 of both, as the eye sees a
# dithered screen; the goals are judged on these. SSIM without the blur is
# shown too: it counts a dither's grain as damage, so it favours the nearest
# colour over any dithering.
#
# Usage: bench/logo_quality.sh [BUILD_DIR] [BASELINE_TOOL]
#   BASELINE_TOOL: today's rotela-logo; without it, commit $baseline_commit is
#   built in a temporary worktree.
#   GIMP=1 runs GIMP again and rewrites bench/logo_gimp.txt (it takes minutes).
# Needs python3-skimage, imagemagick and (for GIMP=1) gimp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
tool=$build/bin/rotela-logo
baseline_commit=1b0a40d
work=$(mktemp -d)
trap 'rm -rf "$work"; git -C "$here/.." worktree remove --force "$work/base-src" 2>/dev/null || true' EXIT
if [ -n "${2:-}" ]; then
  baseline=$(realpath "$2")
else
  git -C "$here/.." worktree add --detach "$work/base-src" "$baseline_commit" >/dev/null 2>&1
  cmake -S "$work/base-src" -B "$work/base-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/base-build" -j4 --target rotela-logo >/dev/null
  baseline=$work/base-build/bin/rotela-logo
fi
measure="/usr/bin/python3 $here/logo_measure.py"
skdata=$(/usr/bin/python3 -c 'import os, skimage; print(os.path.join(os.path.dirname(skimage.__file__), "data"))')

# name and source; the panorama is a 3:1 strip of GIMP's splash, there being
# no wide photograph among Debian's packages here.
pictures=(
  "astronaut $skdata/astronaut.png"
  "chelsea $skdata/chelsea.png"
  "coffee $skdata/coffee.png"
  "rocket $skdata/rocket.jpg"
  "hubble $skdata/hubble_deep_field.jpg"
  "hopper /usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"
  "text $skdata/text.png"
  "page $skdata/page.png"
  "sklogo $skdata/logo.png"
  "wilber /usr/share/gimp/2.0/images/wilber.png"
  "splash /usr/share/gimp/2.0/images/gimp-splash.png"
  "panorama /usr/share/gimp/2.0/images/gimp-splash.png[1920x640+0+220]"
  "icon /usr/share/pixmaps/debian-logo.png"
)
cd "$work"
for entry in "${pictures[@]}"; do
  read -r name source <<<"$entry"
  size=$(identify -format "%w %h" "$source" 2>/dev/null)
  read -r w h <<<"$size"
  if [ "$w" -le 160 ] && [ "$h" -le 120 ] || [ "$name" = icon ]; then
    scale=$(( 640 / w < 480 / h ? 640 / w : 480 / h ))
    convert "$source" -background black -flatten -filter point -resize "$((w * scale))x$((h * scale))" \
      -gravity center -extent 640x480 "PNG24:$name.png" 2>/dev/null
  else
    convert "$source" -background black -flatten -resize 640x480 -gravity center -extent 640x480 "PNG24:$name.png" 2>/dev/null
  fi
done

if [ "${GIMP:-0}" = 1 ]; then
  script='(define (to-vga in out dither)
    (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in))))
      (gimp-image-flatten image)
      (gimp-image-convert-indexed image dither CONVERT-PALETTE-CUSTOM 16 FALSE TRUE "RotelaVGA")
      (file-bmp-save2 RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image)) out out 1 0 0)
      (gimp-image-delete image)))
  (let ((p (car (gimp-palette-new "RotelaVGA"))))
    (for-each (lambda (c) (gimp-palette-add-entry p "c" c))
      (quote ((0 0 0) (128 0 0) (0 128 0) (128 128 0) (0 0 128) (128 0 128) (0 128 128) (192 192 192)
        (128 128 128) (255 0 0) (0 255 0) (255 255 0) (0 0 255) (255 0 255) (0 255 255) (255 255 255)))))'
  for entry in "${pictures[@]}"; do
    read -r name _ <<<"$entry"
    gimp -i -d -f --batch-interpreter=plug-in-script-fu-eval -b "(begin $script
      (to-vga \"$name.png\" \"$name-fs.bmp\" CONVERT-DITHER-FS)
      (to-vga \"$name.png\" \"$name-none.bmp\" CONVERT-DITHER-NONE))" -b "(gimp-quit 0)" >"$name-gimp.log" 2>&1 ||
      { cat "$name-gimp.log"; exit 1; }
  done
  {
    echo "# GIMP $(gimp --version | awk '{print $NF}'): indexed conversion of each 640x480 reference to the"
    echo "# VGA palette (custom palette of the 16 colours), Floyd-Steinberg (fs) and none, saved as RLE4 BMP."
    echo "# Made by GIMP=1 bench/logo_quality.sh, which runs for each picture:"
    echo "#   gimp -i -d -f --batch-interpreter=plug-in-script-fu-eval -b '(begin SCRIPT (to-vga \"NAME.png\" \"NAME-fs.bmp\" CONVERT-DITHER-FS) ...)' -b '(gimp-quit 0)'"
    echo "# SCRIPT: gimp-image-convert-indexed image DITHER CONVERT-PALETTE-CUSTOM 16 FALSE TRUE \"RotelaVGA\", then file-bmp-save2 with RLE."
    echo "# name dither bytes blurred_ssim blurred_psnr_db ssim"
    for entry in "${pictures[@]}"; do
      read -r name _ <<<"$entry"
      for dither in fs none; do
        $measure "$name.png" "$name-$dither.bmp" | awk -v n="$name" -v d="$dither" '{print n, d, $2, $3, $4, $5}'
      done
    done
  } >"$here/logo_gimp.txt"
fi

ok=1
printf '%-9s | %-28s | %-28s | %-34s | %s\n' picture "ours: bytes SSIMb PSNRb SSIM" "today's: bytes SSIMb PSNRb SSIM" "GIMP best fitting: bytes SSIMb PSNRb SSIM" "budget"
for entry in "${pictures[@]}"; do
  read -r name _ <<<"$entry"
  rm -f "$name-ours.RLE" "$name-base.RLE"
  made=$("$tool" make "$name.png" -o "$name-ours.RLE")
  "$baseline" make "$name.png" -o "$name-base.RLE" >/dev/null
  read -r _ ob os op oss < <($measure "$name.png" "$name-ours.RLE")
  read -r _ bb bs bp bss < <($measure "$name.png" "$name-base.RLE")
  # GIMP's most faithful output that fits (by blurred PSNR).
  gimp_line=$(awk -v n="$name" '$1 == n && $3 <= 47608' "$here/logo_gimp.txt" | sort -k5 -g | tail -1)
  read -r _ gd gb gs gp gss <<<"${gimp_line:-x none 0 0 0 0}"
  verdict=""
  awk -v a="$os" -v b="$bs" 'BEGIN { exit !(a + 0.0005 >= b) }' || verdict+=" SSIM<today"
  awk -v a="$op" -v b="$bp" 'BEGIN { exit !(a + 0.005 >= b) }' || verdict+=" PSNR<today"
  awk -v a="$os" -v b="$gs" 'BEGIN { exit !(a + 0.0005 >= b) }' || verdict+=" SSIM<GIMP"
  awk -v a="$op" -v b="$gp" 'BEGIN { exit !(a + 0.005 >= b) }' || verdict+=" PSNR<GIMP"
  # The budget rule: a rendering held back by its run weight uses 90% or more.
  if [[ $made == *"run weight"* ]] && [ "$ob" -lt $((47608 * 9 / 10)) ]; then verdict+=" budget<90%"; fi
  [ -z "$verdict" ] || ok=0
  printf '%-9s | %6d %.4f %6.2f %.4f | %6d %.4f %6.2f %.4f | %-4s %6d %.4f %6.2f %.4f | %3d%%%s\n' \
    "$name" "$ob" "$os" "$op" "$oss" "$bb" "$bs" "$bp" "$bss" "$gd" "$gb" "$gs" "$gp" "$gss" $((ob * 100 / 47608)) "$verdict"
done

# Speed and memory, best of 5, in the same run for both tools.
best() {
  local best="" line
  for _ in 1 2 3 4 5; do
    rm -f t.RLE  # make writes no file over another
    line=$( /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
    if [ -z "$best" ] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best=$line; fi
  done
  echo "$best"
}
convert "$skdata/astronaut.png" -resize 4000x3000! -attenuate 0.3 +noise Gaussian -quality 92 big.jpg
for picture in chelsea.png big.jpg; do
  read -r ot om < <(best "$tool" make "$picture" -o t.RLE)
  read -r bt bm < <(best "$baseline" make "$picture" -o t.RLE)
  awk -v p="$picture" -v ot="$ot" -v om="$om" -v bt="$bt" -v bm="$bm" 'BEGIN {
    printf "%-12s ours %.2f s %6d KB | today %.2f s %6d KB | time %.2fx, memory %.2fx\n", p, ot, om, bt, bm, ot / bt, om / bm }'
done
[ "$ok" = 1 ] && echo "all pictures meet the quality goals" || echo "some pictures miss a quality goal"
