#!/usr/bin/env bash
# The benchmark, in one run: a whole rotela rotation side by side with the same
# rotation done by hand (bench/by_hand.sh) and with the floor (bench/floor.c,
# the same tree of processes doing nothing); the steps of a rotation one by one;
# the catalogue reader on listings of 10,000, 100,000 and 1,000,000 lines; and
# PKZIP -Z on archives of 1 MB, 100 MB and 1 GB; with the peak memory of each.
# Prints a table and checks the goals; the raw figures (hyperfine's JSON) stay
# in BUILD_DIR/bench-results.
#
# Usage: bench/run.sh [BUILD_DIR]   (default: build-bench, configured and built here)
# Settings: ROUNDS (3) and RUNS (100) for the rotation, BIG=0 to leave out the 1 GB archive,
#           TMPDIR for where the drives and archives are made (about 2.2 GB at most).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
rounds=${ROUNDS:-3}
runs=${RUNS:-100}

# What the benchmark needs beyond the build: hyperfine, GNU time for peak memory,
# strace for the time spent waiting for the disk, ImageMagick for a picture to make a logo of.
bash scripts/install-deps.sh
missing=()
for package in hyperfine time strace imagemagick; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# The shipping build (same type as scripts/build.sh), with the in-process reader benchmark.
build=${1:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTELA_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null
build=$(cd "$build" && pwd)
results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ROTELA_SOUND=none

# The floor, built as any small C program is (and, for comparison, linked statically).
cc -O2 -o "$work/floor" bench/floor.c
cc -O2 -static -o "$work/floor-static" bench/floor.c 2>/dev/null ||
  cp "$work/floor" "$work/floor-static"

# Median seconds of a command in hyperfine's JSON (pooled over several files).
median() {
  python3 - "$@" <<'PY'
import json, statistics, sys
name, files = sys.argv[1], sys.argv[2:]
times = [t for f in files for r in json.load(open(f))["results"] if r["command"] == name
         for t in r["times"]]
print(statistics.median(times))
PY
}
# Peak resident memory in KiB of the largest process in a command's tree (GNU time
# reads it from wait4, which takes in the waited-for descendants).
peak_kib() { /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 && cat "$work/peak"; }
ms() { python3 -c "import sys; print(f'{float(sys.argv[1]) * 1000:.1f}')" "$1"; }

# --- The same job, both ways --------------------------------------------------
echo "bench: the same job, both ways" >&2
# same_logos ROTELA_DRIVE HAND_DRIVE: six rotations each, from two copies of one
# drive, must install the same logos.
same_logos() {
  for step in 1 2 3 4 5 6; do
    DOSDRIVE_C="$1" "$build/bin/rotela" >/dev/null
    bash bench/by_hand.sh "$2" >/dev/null
    if ! cmp -s "$1/WINDOWS/WIN.COM" "$2/WINDOWS/WIN.COM"; then
      echo "by_hand.sh and rotela installed different logos at rotation $step of $1" >&2
      exit 1
    fi
  done
}
cp -r "$build/demo-drive" "$work/check-rotela"
cp -r "$build/demo-drive" "$work/check-hand"
same_logos "$work/check-rotela" "$work/check-hand"

# --- A whole rotation ---------------------------------------------------------
echo "bench: a whole rotation" >&2
# Each drive has had its first run (the backup is made), so every timed run is a
# typical one; each run leaves the drive ready for the next.
cp -r "$build/demo-drive" "$work/rotela-drive"
cp -r "$build/demo-drive" "$work/hand-drive"
DOSDRIVE_C="$work/rotela-drive" "$build/bin/rotela" >/dev/null
bash bench/by_hand.sh "$work/hand-drive" >/dev/null
rotation_files=()
for round in $(seq "$rounds"); do
  DOSDRIVE_C="$work/rotela-drive" hyperfine -N --warmup 20 --runs "$runs" --style none \
    --export-json "$results/rotation-$round.json" \
    -n rotela "$build/bin/rotela" \
    -n by-hand "bash $source_dir/bench/by_hand.sh $work/hand-drive" \
    -n floor "$work/floor" \
    -n floor-static "$work/floor-static" >/dev/null
  rotation_files+=("$results/rotation-$round.json")
done
# --- A whole rotation on an archive of 10,000 members ----------------------------
echo "bench: a whole rotation, 10,000 members" >&2
# The demo drive's archive with 9,994 small text members added: the listing has
# 10,000 member lines, the logos to choose from are the same six for both ways.
python3 - "$build/demo-drive/WINDOWS/RLE/RLE.ZIP" "$work/RLE-10000.ZIP" <<'PY'
import shutil, sys, zipfile
shutil.copy(sys.argv[1], sys.argv[2])
with zipfile.ZipFile(sys.argv[2], 'a', zipfile.ZIP_DEFLATED) as z:
    for i in range(10000 - len(z.namelist())):
        z.writestr(f'NOTES/N{i:05d}.TXT', f'note {i}\r\n')
PY
for way in rotela hand; do
  for use in big check-big; do
    cp -r "$build/demo-drive" "$work/$use-$way"
    cp "$work/RLE-10000.ZIP" "$work/$use-$way/WINDOWS/RLE/RLE.ZIP"
  done
done
same_logos "$work/check-big-rotela" "$work/check-big-hand"
DOSDRIVE_C="$work/big-rotela" "$build/bin/rotela" >/dev/null
bash bench/by_hand.sh "$work/big-hand" >/dev/null
big_files=()
for round in $(seq "$rounds"); do
  DOSDRIVE_C="$work/big-rotela" hyperfine -N --warmup 5 --runs $((runs / 4)) --style none \
    --export-json "$results/rotation-10000-$round.json" \
    -n rotela-10000 "$build/bin/rotela" \
    -n by-hand-10000 "bash $source_dir/bench/by_hand.sh $work/big-hand" >/dev/null
  big_files+=("$results/rotation-10000-$round.json")
done
big_rotela_s=$(median rotela-10000 "${big_files[@]}")
big_hand_s=$(median by-hand-10000 "${big_files[@]}")
big_rotela_kib=$(DOSDRIVE_C="$work/big-rotela" peak_kib "$build/bin/rotela")
big_hand_kib=$(peak_kib bash bench/by_hand.sh "$work/big-hand")
rotela_s=$(median rotela "${rotation_files[@]}")
hand_s=$(median by-hand "${rotation_files[@]}")
floor_s=$(median floor "${rotation_files[@]}")
floor_static_s=$(median floor-static "${rotation_files[@]}")
rotela_kib=$(DOSDRIVE_C="$work/rotela-drive" peak_kib "$build/bin/rotela")
hand_kib=$(peak_kib bash bench/by_hand.sh "$work/hand-drive")
floor_kib=$(peak_kib "$work/floor")

# --- The steps of a rotation, one by one ---------------------------------------
echo "bench: the steps of a rotation" >&2
# Each command line as rotela runs it, through the interpreter; the comment comes
# from TYPE of a file (not ECHO) that flips between two names, so every run writes one.
# flip.sh FILE: the other of two names, as ECHO would write it.
cat >"$work/flip.sh" <<'SH'
if grep -q A "$1"; then printf 'B.RLE \r\n' >"$1"; else printf 'A.RLE \r\n' >"$1"; fi
SH
printf 'A.RLE \r\n' >"$work/rotela-drive/COMMENT.TXT"
helper="$build/libexec/rotela"
steps() {
  local name=$1
  shift
  (cd "$work/rotela-drive" && DOSDRIVE_C="$work/rotela-drive" hyperfine -N --warmup 10 --runs 100 \
    --style none --export-json "$results/steps-$name.json" "$@" >/dev/null)
}
steps start \
  -n nothing "$work/floor tool" \
  -n interpreter "$helper/command /C REM" \
  -n tool-start "$helper/pkunzip /?" \
  -n list "$helper/command /C 'pkunzip -v \\windows\\rle\\rle.zip > temp.\$\$\$'"
steps record --prepare "sh $work/flip.sh $work/rotela-drive/COMMENT.TXT" \
  -n record "$helper/command /C 'TYPE \\COMMENT.TXT | PKZIP -Z \\windows\\rle\\RLE > nul'"
# In a rotation the image is a new file each time.
steps extract --prepare "rm -f $work/rotela-drive/SUNSET.RLE" \
  -n extract "$helper/command /C 'PKUNZIP \\windows\\rle\\RLE SUNSET.RLE > nul'"
join_line='COPY /B \windows\system\win.cnf+\windows\system\vgalogo.lgo+SUNSET.RLE \windows\WIN.COM > nul'
steps join -n join "$helper/command /C '$join_line'"
(cd "$work/rotela-drive" && rm -f SUNSET.RLE 'TEMP.$$$' COMMENT.TXT)
# The time a rotation waits for the disk: its fsync calls (strace slows the
# rest, not the disk), median over 20 rotations.
for run in $(seq 20); do
  DOSDRIVE_C="$work/rotela-drive" strace -f -T -e trace=fsync -o "$work/fsync.txt" \
    "$build/bin/rotela" >/dev/null
  grep -o '<[0-9.]*>' "$work/fsync.txt" | tr -d '<>' | awk '{ s += $1 } END { print s + 0, NR }'
done >"$work/fsync-sums.txt"
fsync_s=$(sort -n "$work/fsync-sums.txt" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
fsync_count=$(awk 'NR == 1 { print $2 }' "$work/fsync-sums.txt")

# --- The catalogue reader ------------------------------------------------------
echo "bench: the catalogue reader" >&2
# A listing as PKUNZIP -v writes it: the heading, the comment line, member lines
# of logos that all fit (so the first 50 are kept), the totals.
make_listing() {
  mkdir -p "$2"
  awk -v n="$1" 'BEGIN {
    printf "PKUNZIP for Rotela: verbose listing of a ZIP archive\r\n\r\n"
    printf "Searching ZIP: RLE.ZIP - L0000042.RLE \r\n\r\n"
    printf " Length  Method      Size  Ratio  Date      Time   CRC-32    Name\r\n"
    printf "-------  -------  -------  -----  --------  -----  --------  ----\r\n"
    for (i = 0; i < n - 8; i++) {
      size = (i * 37) % 47000 + 100
      crc = (i * 2654435761) % 4294967296
      printf "%7d  Deflate  %7d  %4d%%  12-20-26  20:21  %08x  l%07d.rle\r\n", size, size / 2, 50, crc, i
    }
    printf "-------           -------  -----                             -------\r\n"
    printf "%7d           %7d  %4d%%                             %7d files\r\n", 0, 0, 50, n - 8
  }' >"$2/TEMP.\$\$\$"
}
declare -A listing_ms listing_kib
for lines in 10000 100000 1000000; do
  make_listing "$lines" "$work/listing-$lines"
  read -r counted _ median_ms _ _ kept < <("$build/bench/listing_bench" "$work/listing-$lines" 20)
  if [ "$counted" -ne "$lines" ] || [ "$kept" -ne 50 ]; then
    echo "listing of $lines lines misread" >&2
    exit 1
  fi
  listing_ms[$lines]=$median_ms
  listing_kib[$lines]=$(peak_kib "$build/bench/listing_bench" "$work/listing-$lines" 1)
  rm -rf "$work/listing-$lines"
done

# --- PKZIP -Z against the archive's size ---------------------------------------
echo "bench: PKZIP -Z against the archive size" >&2
# One stored member of random bytes, made by Info-ZIP zip; the comment flips
# between two names, so that every run writes the archive.
sizes=(1 100)
[ "${BIG:-1}" = 0 ] || sizes+=(1024)
declare -A zip_s zip_kib
printf 'A.RLE \r\n' >"$work/comment.txt"
for mib in "${sizes[@]}"; do
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/member.bin"
  (cd "$work" && zip -q -0 "archive-$mib.zip" member.bin)
  rm "$work/member.bin"
  zip_runs=$((mib >= 1024 ? 5 : mib >= 100 ? 10 : 50))
  # The archive is named as a DOS path in the work folder, which plays C:.
  (cd "$work" && hyperfine --warmup 1 --runs "$zip_runs" --style none \
    --prepare "sh flip.sh comment.txt" --export-json "$results/pkzip-$mib.json" \
    -n "pkzip-$mib" "$helper/pkzip -Z archive-$mib.zip < comment.txt > /dev/null" >/dev/null)
  zip_s[$mib]=$(median "pkzip-$mib" "$results/pkzip-$mib.json")
  sh "$work/flip.sh" "$work/comment.txt"
  zip_kib[$mib]=$(cd "$work" && /usr/bin/time -f %M -o peak "$helper/pkzip" -Z "archive-$mib.zip" \
    <comment.txt >/dev/null && cat peak)
  unzip -tq "$work/archive-$mib.zip" >/dev/null || { echo "archive-$mib.zip damaged" >&2; exit 1; }
  rm "$work/archive-$mib.zip"
done

# --- An imploded logo against the same logo deflated ----------------------------
echo "bench: extracting an imploded logo" >&2
# A logo of about 46 KB from blurred noise (rotela-logo keeps it under 47,608
# bytes); the imploded member comes from the test-only imploder.
convert -size 640x480 xc:gray -seed 2 +noise Random -blur 0x2.5 -normalize "$work/noise.png"
"$build/bin/rotela-logo" make "$work/noise.png" -o "$work/NOISE.RLE" >/dev/null
read -r logo_bytes imploded_bytes deflated_bytes imploded_us deflated_us implode_ratio < <(
  "$build/bench/extract_bench" "$work/NOISE.RLE" 2000 "$work/LOGOS.ZIP" || true)
# The same two extractions as whole PKUNZIP runs, in the work folder as C:.
(cd "$work" && DOSDRIVE_C="$work" hyperfine -N --warmup 20 --runs 200 --style none \
  --export-json "$results/extract.json" \
  -n imploded "$helper/pkunzip LOGOS.ZIP IMPLODED.RLE" \
  -n deflated "$helper/pkunzip LOGOS.ZIP DEFLATED.RLE" >/dev/null)
pkunzip_ratio=$(python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" \
  "$(median imploded "$results/extract.json")" "$(median deflated "$results/extract.json")")

# --- The table -----------------------------------------------------------------
step_ms() { ms "$(median "$1" "$results"/steps-*.json)"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
{
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')
  echo "Machine: $(nproc) CPUs, $cpu, Linux $(uname -r)"
  echo "Rotation: median of $((rounds * runs)) runs each ($rounds rounds of $runs); steps: median of 100 runs"
  echo
  echo "| What | Time | Peak memory |"
  echo "|---|---|---|"
  echo "| rotela, whole rotation | $(ms "$rotela_s") ms | $rotela_kib KiB |"
  echo "| by_hand.sh, whole rotation | $(ms "$hand_s") ms | $hand_kib KiB |"
  echo "| rotela, whole rotation, 10,000 members | $(ms "$big_rotela_s") ms | $big_rotela_kib KiB |"
  echo "| by_hand.sh, whole rotation, 10,000 members | $(ms "$big_hand_s") ms | $big_hand_kib KiB |"
  echo "| floor: 1 + 4 + 3 processes doing nothing | $(ms "$floor_s") ms | $floor_kib KiB |"
  echo "| floor, linked statically | $(ms "$floor_static_s") ms | |"
  echo "| start-up: do-nothing program | $(step_ms nothing) ms | |"
  echo "| start-up: interpreter (command /C REM) | $(step_ms interpreter) ms | |"
  echo "| start-up: archive tool (pkunzip /?) | $(step_ms tool-start) ms | |"
  echo "| step: list (pkunzip -v > temp.\$\$\$) | $(step_ms list) ms | |"
  echo "| step: record (... \| PKZIP -Z) | $(step_ms record) ms | |"
  echo "| step: extract (PKUNZIP) | $(step_ms extract) ms | |"
  echo "| step: join (COPY /B) | $(step_ms join) ms | |"
  echo "| waiting for the disk in a rotation ($fsync_count fsync) | $(ms "$fsync_s") ms | |"
  for lines in 10000 100000 1000000; do
    echo "| catalogue reader, $lines lines (in-process) | ${listing_ms[$lines]} ms |" \
      "${listing_kib[$lines]} KiB |"
  done
  for mib in "${sizes[@]}"; do
    echo "| PKZIP -Z, $mib MiB archive | $(ms "${zip_s[$mib]}") ms | ${zip_kib[$mib]} KiB |"
  done
  echo "| extract a $logo_bytes-byte logo, imploded to $imploded_bytes (in-process) |" \
    "$imploded_us us | |"
  echo "| extract the same logo, deflated to $deflated_bytes (in-process) | $deflated_us us | |"
  echo
  echo "rotela / by_hand.sh = $(ratio "$rotela_s" "$hand_s") (goal: at most 0.85)"
  echo "rotela / by_hand.sh, 10,000 members = $(ratio "$big_rotela_s" "$big_hand_s") (goal: at most 0.40)"
  echo "rotela / floor = $(ratio "$rotela_s" "$floor_s") (goal: at most 2.00; against the static floor" \
    "$(ratio "$rotela_s" "$floor_static_s"))"
  echo "catalogue reader, 100,000 lines: ${listing_ms[100000]} ms (goal: under 50 ms);" \
    "peak memory ${listing_kib[10000]} KiB at 10,000 lines, ${listing_kib[1000000]} KiB at 1,000,000"
  echo "imploded / deflated extraction = $implode_ratio in-process, $pkunzip_ratio as whole" \
    "PKUNZIP runs (goal: at most 2.00)"
} | tee "$results/results.md"
