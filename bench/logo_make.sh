#!/usr/bin/env bash
# Times `rotela-logo make` on a photograph-like picture of 640x480, drawn by
# Pillow: the median wall time of RUNS runs beside the goal of 0.15 s; and on
# the same picture at 4000x3000, the best of 5 with its peak memory (GNU
# time's maximum resident size). The load average is printed with the
# figures: on a shared machine, they are only as good as the machine is idle.
# Usage: bench/logo_make.sh [BUILD_DIR]
#   RUNS=N (31) runs at 640x480; CPUS=12-14 runs each make under taskset -c CPUS.
set -euo pipefail
build=${1:-build}
runs=${RUNS:-31}
goal_s=0.15
tool=$(realpath "$build/bin/rotela-logo")
oracle=$(realpath "$(dirname "$0")/../tests/support/logo_oracle.py")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
[ -z "${CPUS:-}" ] || pin=(taskset -c "$CPUS")
/usr/bin/python3 "$oracle" draw "$work"
/usr/bin/python3 -c "from PIL import Image; Image.open('$work/photo.png').resize((4000, 3000), Image.BICUBIC).save('$work/big.png')"
cd "$work"
where="${CPUS:+on cores $CPUS}"
where=${where:-on all $(nproc) cores}
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $where"
# Wall time in microseconds, from bash's own clock.
times=()
for _ in $(seq "$runs"); do
  rm -f OUT.RLE
  start=${EPOCHREALTIME/./}
  "${pin[@]}" "$tool" make photo.png -o OUT.RLE >/dev/null
  end=${EPOCHREALTIME/./}
  times+=($((end - start)))
done
printf '%s\n' "${times[@]}" | sort -n | awk -v goal="$goal_s" -v runs="$runs" '
  { t[NR] = $1 / 1e6 }
  END {
    median = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "640x480 make: median %.3f s of %d runs (%.3f to %.3f s); goal %.2f s: %.2fx the goal, %s\n",
      median, runs, t[1], t[NR], goal, median / goal, median < goal ? "met" : "NOT met" }'
best=""
for _ in 1 2 3 4 5; do
  rm -f OUT.RLE
  line=$("${pin[@]}" /usr/bin/time -f "%e s, %M KB" "$tool" make big.png -o OUT.RLE 2>&1 >/dev/null)
  best=${best:-$line}
  awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }' && best=$line
done
echo "4000x3000 make: best of 5: $best"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
