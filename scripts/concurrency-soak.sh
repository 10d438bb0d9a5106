#!/usr/bin/env bash
# The long forms of the concurrency and signal tests: ROUNDS rounds of 2 to 4
# runs at once on one drive (tests/e2e/concurrent_runs_test.cc, default 300), and
# SIGNALS SIGTERMs, SIGINTs and SIGHUPs at random moments of a run, to rotela
# alone or to its process group (tests/e2e/signals_test.cc, default 200); and EDITS
# rounds of rotela-logo add and rename during three rotations each
# (tests/logo/logo_archive_test.cc, default 40).
# Usage: scripts/concurrency-soak.sh [ROUNDS] [SIGNALS] [BUILD_DIR] [EDITS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-300}
signals=${2:-200}
build_dir=${3:-build}
edits=${4:-40}
if [ "$build_dir" = build ]; then
  bash scripts/build.sh >/dev/null
else
  cmake --build "$build_dir" >/dev/null
fi
start=$(date +%s)
ROTELA_CONCURRENT_ROUNDS=$rounds ROTELA_SIGNAL_ROUNDS=$signals "$build_dir/bin/fault_tests" \
  --gtest_filter='ConcurrentRuns.TakeTurns*:EndingSignals.*' 2>/dev/null |
  grep -E '^(concurrent rounds|signals:|\[  (PASSED|FAILED) |\[       OK|.*Failure)'
status=${PIPESTATUS[0]}
set +e
ROTELA_EDIT_ROUNDS=$edits "$build_dir/bin/logo_tests" \
  --gtest_filter='LogoArchiveDrive.EditsDuringRotationsLoseNothing' 2>/dev/null |
  grep -E '^(\[  (PASSED|FAILED) |\[       OK|.*Failure)'
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
set -e
echo "soak: $(( $(date +%s) - start )) s, exit status $status"
exit "$status"
