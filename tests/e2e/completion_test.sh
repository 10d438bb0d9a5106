#!/usr/bin/env bash
# The bash completion of rotela and rotela-logo, in a bash of its own: each
# kind of argument completed once on a command line, as bash would ask for it.
# Usage: completion_test.sh COMPLETION_FOLDER BUILD_FOLDER
set -euo pipefail
completions=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/drive/LOGOS" "$work/drive/WINDOWS/RLE" "$work/pictures/sub"
cp "$build/demo-drive/WINDOWS/RLE/RLE.ZIP" "$work/pictures/Logos.ZIP"
touch "$work/drive/LOGOS/rle.zip" "$work/drive/WINDOWS/RLE/RLE.ZIP"
touch "$work/pictures/cat.PNG" "$work/pictures/dog.jpg" "$work/pictures/notes.txt" \
  "$work/pictures/FRAME.RLE"

cd "$work/pictures"
PATH="$build/bin:$PATH" DOSDRIVE_C="$work/drive" bash --norc --noprofile -c '
set -u
source "$1/rotela"
source "$1/rotela-logo"
status=0
complete -p rotela-logo | grep -qx "complete -F _rotela_logo rotela-logo" ||
  { echo "rotela-logo has no completion: $(complete -p rotela-logo 2>&1)"; status=1; }
complete -p rotela | grep -qx "complete -F _rotela rotela" ||
  { echo "rotela has no completion"; status=1; }
# expect "WHAT" "COMPLETIONS, sorted and blank-separated" WORDS...: the last word
# is the one completed.
expect() {
  local what=$1 wanted=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  local got
  got=$(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " ")
  if [ "$got" != "$wanted" ]; then
    echo "$what: [$*] completes to \"$got\", not \"$wanted\""
    status=1
  fi
}
expect "its options" "--help --version" rotela --
expect "logo folders of the drive" "\\\\LOGOS \\\\WINDOWS\\\\RLE" rotela ""
expect "a logo folder begun" "\\\\LOGOS" rotela "\\\\lo"
expect "commands" "check current" rotela-logo c
# (show: a command whose options are few and settled)
expect "a command'"'"'s options" "--help -o" rotela-logo show -
expect "pictures by extension" "cat.PNG dog.jpg sub" rotela-logo make ""
expect "archives by extension" "Logos.ZIP sub" rotela-logo add ""
expect "logos and archives" "FRAME.RLE Logos.ZIP sub" rotela-logo show ""
expect "member names" "CHECKS.RLE FRAME.RLE NOISE.RLE RINGS.RLE SUNSET.RLE" rotela-logo show Logos.ZIP ""
expect "a member name begun" "RINGS.RLE" rotela-logo show Logos.ZIP R
expect "more members to remove" "RINGS.RLE" rotela-logo remove Logos.ZIP NOISE.RLE R
expect "an option'"'"'s values" "adaptive standard" rotela-logo make cat.PNG --palette ""
exit $status
' completion-test "$completions"
echo "completion: every kind of argument completed"
