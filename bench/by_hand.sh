#!/usr/bin/env bash
# The rotation done by hand with Info-ZIP's unzip and zip and cat, for the
# benchmark: the same job as one run of rotela, with the tools a person would
# reach for. Check the Windows files and keep the first WIN.COM, read the
# comment, list, sort, choose, write the comment, extract, join, delete.
# Usage: by_hand.sh [DRIVE_FOLDER]   (default: the current folder, which plays C:)
set -euo pipefail
# Bytes, not letters: names sort and upper-case as rotela's do.
export LC_ALL=C
cd "${1:-.}"

[ -f WINDOWS/SYSTEM/WIN.CNF ] || { echo 'Cannot find \WINDOWS\SYSTEM\WIN.CNF -- aborting!'; exit 0; }
[ -f WINDOWS/WIN.COM ] || { echo 'Cannot find WIN.COM -- aborting!'; exit 0; }
[ -f WINDOWS/WINCOM.SAV ] || cp WINDOWS/WIN.COM WINDOWS/WINCOM.SAV

archive=WINDOWS/RLE/RLE.ZIP
# The name the last run recorded: the comment in upper case, without blanks or line ends.
last=$(unzip -zq "$archive")
last=${last//[$' \r\n']/}
last=${last^^}

# The logos that fit, as "NAME<tab>stored name", sorted by NAME.
mapfile -t members < <(unzip -Zl "$archive" |
  awk '$4 <= 47608 && toupper($NF) ~ /\.RLE$/ { print toupper($NF) "\t" $NF }' | sort)
count=${#members[@]}
[ "$count" -gt 0 ] || { echo "No RLE's found -- check command line = \\windows\\rle\\"; exit 0; }
names=("${members[@]%%$'\t'*}")

# The name after the last one, wrapping round; after an unknown name, the second.
[ -n "$last" ] || last=${names[count - 1]}
pick=$((count > 1 ? 1 : 0))
for i in "${!names[@]}"; do
  if [ "${names[i]}" = "$last" ]; then
    pick=$(((i + 1) % count))
    break
  fi
done
chosen=${names[pick]}
member=${members[pick]#*$'\t'}
file=${member##*/}

echo "$chosen" | zip -qz "$archive" >/dev/null
unzip -qoj "$archive" "$member"
cat WINDOWS/SYSTEM/WIN.CNF WINDOWS/SYSTEM/VGALOGO.LGO "$file" >WINDOWS/WIN.COM.new
mv WINDOWS/WIN.COM.new WINDOWS/WIN.COM
rm "$file"
