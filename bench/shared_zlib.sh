#!/usr/bin/env bash
# What loading zlib and minizip as shared libraries would cost the archive tools:
# the same programs built twice, the tools linked as today (static, loading no
# shared library) and with -DROTELA_STATIC_ZLIB=OFF (libz.so and libminizip.so),
# then whole rotations of the demo drive, one of each in turn, and the start-up
# of one archive tool with hyperfine. The lintian override and bench/README.md
# cite its figures.
# Usage: bench/shared_zlib.sh   Settings: PAIRS (400) rotations of each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
command -v hyperfine >/dev/null || {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends hyperfine
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for zlib in static shared; do
  option=ON
  [ $zlib = shared ] && option=OFF
  cmake -S . -B "build-bench-zlib/$zlib" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DROTELA_STATIC_ZLIB=$option >/dev/null
  cmake --build "build-bench-zlib/$zlib" --target rotela command pkunzip pkzip demo_drive >/dev/null
  cp -R "build-bench-zlib/$zlib/demo-drive" "$work/drive-$zlib"
done
echo "--- the archive tools: $(ldd build-bench-zlib/shared/libexec/rotela/pkunzip | grep -o '^\s*lib[a-z]*\.so' | xargs)" \
  "against $(file -b build-bench-zlib/static/libexec/rotela/pkunzip | grep -o 'static-pie linked')"
hyperfine -N -w 50 -r 500 "build-bench-zlib/static/libexec/rotela/pkunzip /?" \
  "build-bench-zlib/shared/libexec/rotela/pkunzip /?" | grep -E 'Benchmark|Time'
# Rotations in pairs, so that the load of the machine falls on both alike.
PAIRS=${PAIRS:-400} WORK=$work python3 - <<'PY'
import os, statistics, subprocess, time
work, pairs, times = os.environ["WORK"], int(os.environ["PAIRS"]), {"static": [], "shared": []}
for i in range(pairs + 20):
    for zlib in (("static", "shared") if i % 2 else ("shared", "static")):
        env = dict(os.environ, DOSDRIVE_C=f"{work}/drive-{zlib}", ROTELA_SOUND="none")
        start = time.perf_counter()
        subprocess.run([f"build-bench-zlib/{zlib}/bin/rotela", "{*}"], env=env,
                       stdout=subprocess.DEVNULL, check=True)
        if i >= 20: times[zlib].append((time.perf_counter() - start) * 1000)
static, shared = (statistics.median(times[z]) for z in ("static", "shared"))
print(f"--- a whole rotation, median of {pairs}: static {static:.2f} ms, shared {shared:.2f} ms: "
      f"{shared - static:+.2f} ms, {100 * (shared - static) / static:+.1f} % (the limit for shared: 2 %)")
PY
