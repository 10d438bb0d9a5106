#!/usr/bin/env bash
# The rotation done by hand with Info-ZIP's unzip and zip and cat, for the
# benchmark: read the comment, list, sort, choose, write the comment, extract,
# join, delete. Run it in the drive folder (the folder that plays C:).
set -euo pipefail
archive=WINDOWS/RLE/RLE.ZIP
last=$(unzip -zq "$archive" | tr -d ' \r\n' | tr a-z A-Z)
mapfile -t names < <(unzip -Zl "$archive" | awk '$4 <= 47608 && toupper($NF) ~ /\.RLE$/ { print toupper($NF) }' | LC_ALL=C sort)
[ ${#names[@]} -gt 0 ] || { echo "No RLE's found"; exit 1; }
chosen=${names[1]:-${names[0]}}
for i in "${!names[@]}"; do
  if [ "${names[$i]}" = "$last" ]; then
    chosen=${names[$(( (i + 1) % ${#names[@]} ))]}
    break
  fi
done
[ -n "$last" ] || chosen=${names[0]}
echo "$chosen" | zip -qz "$archive" >/dev/null
member=$(unzip -Z1 "$archive" | awk -v want="$chosen" 'toupper($0) == want { print; exit }')
unzip -qo "$archive" "$member"
cat WINDOWS/SYSTEM/WIN.CNF WINDOWS/SYSTEM/VGALOGO.LGO "$member" > WINDOWS/WIN.COM.new
mv WINDOWS/WIN.COM.new WINDOWS/WIN.COM
rm -f "$member"
