#!/usr/bin/env bash
# pagewalk as a person runs it, headless: the stack and wizard lines a walk prints, and a PNG per
# step that shows the page's bars.
#   tools/pagewalk_test.sh PAGEWALK APP_FOLDER
set -euo pipefail
tool="$1"
app="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=640x512
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/out"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$scratch/walk" <<'SCRIPT'
activate 32
activate 33
activate 32        # the same page again: one object at two places
back
replace 38
activate 11        # not in the table
key DOWN
wizard 95 | 92 48 | 95
next
skip
wback
wback
finish
home
SCRIPT
"$tool" --app "$app" --size 640x512 "$scratch/walk" "$scratch/out" > "$scratch/lines"
expect() {
  grep -F -- "$1" "$scratch/lines" > /dev/null || { echo "missing: $1"; cat "$scratch/lines"; exit 1; }
}
expect "003 activate 32        : ok | stack 1,32,33,32 | shared 1 | active 32 | wizard -"
expect "004 back: ok | stack 1,32,33 | shared 0 | active 33 | wizard -"
expect "005 replace 38: ok | stack 1,32,38 | shared 0 | active 38 | wizard -"
expect "006 activate 11        : refused | stack 1,32,38 | shared 0 | active 38 | wizard -"
expect "008 wizard 95 | 92 48 | 95: ok | stack 1,32,38 | shared 0 | active 95 | wizard 0/0"
expect "010 skip: ok | stack 1,32,38 | shared 0 | active 95 | wizard 2/0"
expect "011 wback: ok | stack 1,32,38 | shared 0 | active 92 | wizard 1/0"
expect "013 finish: ok | stack 1,32,38 | shared 0 | active 38 | wizard -"
expect "014 home: ok | stack 1 | shared 0 | active 1 | wizard -"
expect "misses 0"
[ "$(ls "$scratch/out" | wc -l)" = 15 ] || { ls "$scratch/out"; exit 1; }
# The top bar's dark blue at the top left of a stub page (page 38).
command -v convert > /dev/null || exit 0
shot=$(ls "$scratch/out"/005-*.png)
[ "$(convert "$shot" -format '%[fx:p{3,2}.b>p{3,2}.r && p{3,2}.r<0.1]' info:)" = 1 ] || { echo "no top bar in $shot"; exit 1; }
