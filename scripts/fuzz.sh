#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60).
# Crashes land in fuzz/crashes/; once one is fixed, move it into
# fuzz/seeds/<target>/, where the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROTELA_FUZZ=ON -DBUILD_TESTING=OFF -DROTELA_WERROR="${ROTELA_WERROR:-OFF}" >/dev/null
cmake --build build-fuzz
mkdir -p fuzz/crashes
status=0
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "--- $name for ${seconds}s"
  log="build-fuzz/$name.log"
  if ! "$target" -max_total_time="$seconds" -max_len=70000 -artifact_prefix="fuzz/crashes/$name-" \
    "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    status=1
    tail -n 40 "$log"
  fi
  grep -E '^#[0-9]+.*DONE' "$log" || true
done
exit $status
