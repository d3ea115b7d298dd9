#!/bin/bash
# The disc page as a new user would walk it, keys only, on the virtual drives of the sample discs
# (the configuration folder's catalogue names the DVD image and the data disc):
# the DVD drive chosen in the source box shows the disc's title menu with the first button lit;
# Full screen, Down lights the second button, OK plays chapter 2 (the moving pattern, no light);
# Back and the Title menu button bring the menu again. Then the data disc gives the no-disc
# picture. Under an X server of its own (tools/with-xvfb) when Xvfb is
# there, else headless; a picture after each step (DISC_WALK_KEEP=folder keeps them).
#   disc_walk_test.sh SHELLCTL APP_FOLDER SAMPLES
set -u
SHELLCTL=$(realpath "$1")
APP=$(realpath "$2")
SAMPLES=$(realpath "$3")
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
keep=${DISC_WALK_KEEP:-}
trap '[ -n "$keep" ] && cp "$work"/*.png "$keep"/ 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home CORVEXA_HOME=$work/home/cfg XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
discs=$SAMPLES/discs
printf 'Sample DVD=%s\nData disc=%s\n' "$discs/dvd.iso" "$discs/data.iso" > "$CORVEXA_HOME/VirtualDrives.txt"
cd "$work" || exit 1
run() {
  if command -v Xvfb > /dev/null; then
    unset CORVEXA_HEADLESS
    "$tools/with-xvfb" -s "-screen 0 1280x1024x24" "$SHELLCTL" --png "$@"
  else
    CORVEXA_HEADLESS=1 "$SHELLCTL" --png "$@"
  fi
}
# The drives come after the fixed ones in the source box: the DVD first, then the data disc. The
# box opens with OK, Down steps, OK chooses.
out=$(run page 80 keys right,right,ok,down,ok wait 2 keys left,ok wait 1 keys down wait 1 keys ok wait 3 \
      keys back wait 1 keys left,up,ok wait 2 keys right,ok,down,ok wait 2 2>&1)
status=$?
echo "$out" | grep -v '^\*\*\|^libdvd'
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
shot() { ls shellctl-"$(printf %02d "$1")"-*.png; }
# Pixels near a colour as white, every other pixel black (a marker colour in between, so white
# pixels of the page do not count).
only() {
  convert "$(shot "$1")" -fuzz "$3" -fill '#fe00fe' -opaque "$2" -fuzz 0 -fill black +opaque '#fe00fe' \
    -fill white -opaque '#fe00fe' "${@:4}" info: 2>/dev/null
}
# The menu's dark blue background covers much of the picture while the menu shows (the 4:3 picture
# keeps its shape in the disc page's wide window: about an eighth of the screen).
menu_shown() { only "$1" '#102040' 8% -format '%[fx:mean > 0.08]' | grep -q 1; }
# The bounding box of the menu's yellow highlight, "width x-offset"; nothing without the menu.
lit() {
  menu_shown "$1" || return 0
  only "$1" '#ffff00' 22% -trim -format '%w %X' | awk '$1 > 20 { print $1, $2 }'
}
echo "$out" | grep -q '^page 80: active 80' || fail "the disc page opens"
echo "$out" | grep -A1 '^keys right,right,ok,down,ok' | grep -q 'state 8' || fail "the DVD drive plays (state 8)"
menu=$(lit 3)
[ -n "$menu" ] || fail "the DVD's title menu shows with a lit button"
echo "$out" | grep -q '^keys left,ok: active page 3' || fail "Full screen opens live TV's page"
first=$(lit 5)
second=$(lit 7)
[ -n "$first" ] && [ -n "$second" ] || fail "the menu's light shows in full screen ($first / $second)"
[ "${second#* }" -gt "${first#* }" ] || fail "Down lights the second button ($first, then $second)"
menu_shown 9 && fail "OK on the second button leaves the menu"
no_light=$(lit 15)
echo "$out" | grep -A1 '^keys right,ok,down,ok' | grep -q 'state 1' || fail "the data disc plays nothing"
[ -z "$no_light" ] || fail "the data disc leaves the menu shown"
colours=$(convert "$(shot 9)" -resize 25% -colors 64 -unique-colors -format '%w' info:)
[ "$colours" -gt 8 ] || fail "chapter 2's moving pattern plays ($colours colours)"
echo "$out" | grep -q '^keys back: active page 80' || fail "Back returns to the disc page"
[ -n "$(lit 13)" ] || fail "the Title menu button brings the menu back"
echo "1 passed, 0 failed"
