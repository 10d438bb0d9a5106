#!/usr/bin/env bash
# Times the verbose listing (PKUNZIP -v) of an archive of 10,000 members and
# reports its peak memory. Usage: bench/list_10000.sh [BUILD_DIR]   (default: build)
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
pkunzip="$build_dir/libexec/rotela/pkunzip"
[ -x "$pkunzip" ] || { echo "No $pkunzip: build first." >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed to make the archive." >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 10,000 members in folders, deflated, of 1 to 5,000 bytes each, with a comment.
python3 - rle.zip <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(10000):
        z.writestr(f'logos/set{i // 1000}/logo{i:05d}.rle', bytes([i % 251]) * (i % 5000 + 1))
    z.comment = b'LOGO00042.RLE'
PY
echo "archive: $(stat -c %s rle.zip) bytes, 10000 members"

# Without /usr/bin/time, a tiny wrapper reads the child's rusage; a small
# program forks, so the child's peak is the tool's own.
if [ ! -x /usr/bin/time ]; then
  cat > rusage.c <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv) {
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid == 0) { execv(argv[1], argv + 1); _exit(127); }
  int status = 0;
  struct rusage usage;
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  fprintf(stderr, "%.2f %ld\n", (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9,
          usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
C
  cc -O2 -o rusage rusage.c
fi

# One run: prints "seconds peak_kib" for PKUNZIP -v, its listing into listing.txt.
measure() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%e %M" -o time.txt "$pkunzip" -v rle.zip > listing.txt
  else
    ./rusage "$pkunzip" -v rle.zip > listing.txt 2> time.txt
  fi
  cat time.txt
}

for run in 1 2 3 4 5; do
  read -r seconds peak_kib < <(measure)
  echo "run $run: ${seconds} s, peak ${peak_kib} KiB"
done
echo "listing: $(wc -l < listing.txt) lines, $(stat -c %s listing.txt) bytes"
grep -a "Searching ZIP:" listing.txt
