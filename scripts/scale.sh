#!/usr/bin/env bash
# Rotela at scale: a listing of a million lines, listing lines of 32,766 and
# 32,767 bytes, an archive of 10,000 members and one of 1 GiB. Each case checks
# its result and prints its time and peak memory: the largest resident set of
# any process of the run (rotela, the interpreter, a tool), from /usr/bin/time.
# The listing cases hand rotela a prepared listing through a stand-in
# interpreter; the archive cases run the real interpreter and tools.
# Usage: scripts/scale.sh [BUILD_DIR]   (default: build; about 3 GB of disk for a while)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)
rotela="$build_dir/bin/rotela"
[ -x "$rotela" ] || { echo "No $rotela: build first." >&2; exit 1; }
for tool in /usr/bin/time python3 unzip; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/install-deps.sh)." >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive="$work/drive"
failures=0

# A fresh drive: WIN.CNF, VGALOGO.LGO, WIN.COM and its backup.
new_drive() {
  rm -rf "$drive"
  mkdir -p "$drive/windows/system" "$drive/windows/rle"
  printf 'CNF' > "$drive/windows/system/win.cnf"
  printf 'LGO' > "$drive/windows/system/vgalogo.lgo"
  printf 'old' > "$drive/windows/win.com"
  cp "$drive/windows/win.com" "$drive/windows/wincom.sav"
}

# An interpreter that answers the listing command with the file $LISTING,
# writes every other command line down in $work/commands, and leaves an empty
# image where PKUNZIP would extract one, for rotela to delete.
cat > "$work/comspec" <<'SH'
#!/bin/sh
case "$2" in
  "pkunzip -v "*) cp "$LISTING" 'TEMP.$$$' ;;
  PKUNZIP*) printf '%s\n' "$2" >> "$COMMANDS"; set -- $2; : > "$3" ;;
  *) printf '%s\n' "$2" >> "$COMMANDS" ;;
esac
SH
chmod +x "$work/comspec"

# run NAME [ENV=VALUE...]: one quiet run on the drive; sets seconds, peak_kib, output.
run() {
  local name=$1
  shift
  rm -f "$work/commands"
  (cd "$drive" && env -u COMSPEC ROTELA_SOUND=none COMMANDS="$work/commands" "$@" \
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$rotela" '{*}' > "$work/output.txt")
  read -r seconds peak_kib < "$work/time.txt"
  output=$(tr -d '\r' < "$work/output.txt")
  current=$name
}

# report RESULT: one line of the table; a result other than "right" is a failure.
report() {
  printf '%-44s %-8s %8s s %10s KiB\n' "$current" "$1" "$seconds" "$peak_kib"
  [ "$1" = right ] || failures=$((failures + 1))
}

# verdict COMMAND...: "right" when the command succeeds.
verdict() { if "$@"; then echo right; else echo WRONG; fi; }
archive_whole() { unzip -tq "$1" >/dev/null; }

# A member line as the reader takes it: the size in columns 1 to 7, the name from column 62.
member_line() { printf '%7d%54s%s\r\n' "$1" "" "$2"; }

printf '%-44s %-8s %10s %14s\n' case result time "peak memory"

# --- a small listing, for comparison
new_drive
{ printf 'Searching ZIP: RLE.ZIP - A.RLE\r\n'; member_line 100 A.RLE; member_line 100 B.RLE; } > "$work/listing"
run "listing of 3 lines" LISTING="$work/listing" COMSPEC="$work/comspec"
report "$(verdict grep -q '^ECHO B.RLE | PKZIP' "$work/commands")"

# --- a million lines: members first, the comment line last, so the whole
# listing must be read; the first 50 names that fit are the catalogue.
python3 - "$work/listing" <<'PY'
import sys
with open(sys.argv[1], 'w', newline='') as out:
    out.write('PKUNZIP stand-in\r\n\r\n')
    for i in range(999_998):
        out.write(f'{3000:7d}'.ljust(61) + f'L{i:07d}.RLE\r\n')
    out.write('Searching ZIP: RLE.ZIP - L0000041.RLE\r\n')
PY
new_drive
run "listing of 1,000,000 lines (quiet)" LISTING="$work/listing" COMSPEC="$work/comspec"
report "$(verdict grep -q '^ECHO L0000042.RLE | PKZIP' "$work/commands")"

# Every member too large and the run not quiet: a million messages, and no logo.
sed -i 's/^   3000 /  50000 /' "$work/listing"
new_drive
(cd "$drive" && env ROTELA_SOUND=none COMMANDS="$work/commands" LISTING="$work/listing" \
  COMSPEC="$work/comspec" /usr/bin/time -f "%e %M" -o "$work/time.txt" "$rotela" > "$work/output.txt")
read -r seconds peak_kib < "$work/time.txt"
current="listing of 1,000,000 lines (all too large)"
report "$(verdict test "$(grep -ac 'greater than 47608: skipping' "$work/output.txt")" -eq 999998)"

# --- the longest line the reader takes, and one byte more
for length in 32766 32767; do
  python3 - "$work/listing" "$length" <<'PY'
import sys
length = int(sys.argv[2])
line = f'{100:7d}'.ljust(61) + 'LONG.RLE'
with open(sys.argv[1], 'w', newline='') as out:
    out.write('Searching ZIP: RLE.ZIP - A.RLE\r\n' + line.ljust(length, 'x') + '\r\n')
PY
  new_drive
  run "listing line of $length bytes" LISTING="$work/listing" COMSPEC="$work/comspec"
  if [ "$length" = 32766 ]; then
    report "$(verdict grep -q '^ECHO LONG.RLE | PKZIP' "$work/commands")"
  else
    report "$(verdict test "$output" = $' \nError =  5    @ Line =  300 \n ' -a ! -e "$work/commands")"
  fi
done

# --- real archives through the real interpreter and tools
# archive_case NAME: runs on $drive/windows/rle/rle.zip, which holds $expected;
# checks the comment, WIN.COM and that every member is as it was.
archive_case() {
  local archive="$drive/windows/rle/rle.zip"
  local before after
  before=$(unzip -Z1 "$archive" | md5sum; unzip -tq "$archive" >/dev/null && echo ok)
  run "$1"
  after=$(unzip -Z1 "$archive" | md5sum; unzip -tq "$archive" >/dev/null && echo ok)
  local comment
  comment=$(unzip -zq "$archive" | tr -d ' \r\n')
  report "$(verdict test "$comment" = "$expected" -a "$before" = "$after" -a -z "$output" \
    -a "$(cat "$drive/windows/win.com")" = "CNFLGO$(unzip -p "$archive" "$member")")"
}

# A control run on a small archive, and 10,000 members.
for count in 100 10000; do
  new_drive
  python3 - "$drive/windows/rle/rle.zip" "$count" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr(f'l{i:05d}.rle', f'logo {i} '.encode() * (i % 300 + 1))
    z.comment = b'L00041.RLE'
PY
  expected=L00042.RLE member=l00042.rle
  archive_case "archive of $(printf "%'d" "$count") members"
  # Each tool on its own, for where the memory goes.
  for step in "-v rle.zip" "rle.zip l00007.rle" "-z rle.zip"; do
    tool=pkunzip
    [ "$step" = "-z rle.zip" ] && tool=pkzip
    (cd "$drive/windows/rle" && echo L00007.RLE | /usr/bin/time -f "%e %M" -o "$work/time.txt" \
      "$build_dir/libexec/rotela/$tool" $step > "$work/output.txt")
    read -r seconds peak_kib < "$work/time.txt"
    current="  $tool $step"
    report "$(verdict archive_whole "$drive/windows/rle/rle.zip")"
  done
done

# 1 GiB: a member of zeros, stored, between two logos.
new_drive
python3 - "$drive/windows/rle/rle.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    z.writestr('a.rle', b'A' * 3000)
    chunk = bytes(1 << 20)
    with z.open('huge.dat', 'w') as member:
        for _ in range(1024):
            member.write(chunk)
    z.writestr('b.rle', b'B' * 3000)
    z.comment = b'A.RLE'
PY
expected=B.RLE member=b.rle
archive_case "archive of $(( $(stat -c %s "$drive/windows/rle/rle.zip") / 1048576 )) MiB"

[ "$failures" -eq 0 ] || { echo "$failures case(s) WRONG"; exit 1; }
