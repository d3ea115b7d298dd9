#!/bin/bash
# The TV pages as a new user would walk them, headless on the virtual cards through shellctl with
# remote keys: the TV menu with the first DVB-T service, live TV, time-shift paused a few seconds
# (the slider behind live), live TV's Alt+T opening teletext, a page number typed, Alt+T twice back
# to live TV, then a 2 s recording listed on the recorded files page and opened there. A picture
# after each step.
set -u
SHELLCTL=$1
APP=$2
SAMPLES=$3
work=$(mktemp -d)
keep=${TV_WATCH_KEEP:-}
trap '[ -n "$keep" ] && cp "$work"/*.png "$keep"/ 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home CORVEXA_HOME=$work/home/cfg XDG_RUNTIME_DIR=$work/run CORVEXA_HEADLESS=1
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1
out=$("$SHELLCTL" --png source 5 page 2 keys right,ok keys back keys right,down,ok pointer wait 2 keys pause wait 1 wait 3 \
      pointer page 3 keys teletext keys 1,2,3 keys teletext keys teletext record --seconds 2 page 5 keys ok 2>&1)
status=$?
echo "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^page 2: active 2' || fail "the TV menu opens"
echo "$out" | grep -q '^keys right,ok: active page 3' || fail "Watch live opens live TV"
echo "$out" | grep -q '^keys back: active page 2' || fail "Back returns to the TV menu"
echo "$out" | grep -q '^keys right,down,ok: active page 4' || fail "Time-shift opens the time-shift page"
# The position a second after the pause (the engine reports it in one-second steps, so the key's
# own answer may predate the pause), then three seconds later.
paused=$(echo "$out" | grep -A1 '^wait:' | grep -o 'position [0-9.]*' | sed -n 2p)
after=$(echo "$out" | grep -A1 '^wait:' | grep -o 'position [0-9.]*' | sed -n 3p)
# Three seconds paused, once the buffer plays (a pause within its first second is lost: open):
# the playing position moves less than the time that passed (the pause
# lands within the engine's one-second step).
[ -n "$paused" ] && [ -n "$after" ] && awk -v a="${paused#position }" -v b="${after#position }" 'BEGIN { exit !(b - a < 2.0) }' ||
  fail "pause holds the position ($paused, then $after)"
# Alt+T on live TV opens teletext only when the service's stream carries it (the sample's does).
[ "$(echo "$out" | grep '^keys teletext: ' | sed -n 1p)" = "keys teletext: active page 12" ] ||
  fail "Alt+T on live TV opens teletext on the DVB-T service"
echo "$out" | grep -q '^keys 1,2,3: active page 12' || fail "digits stay on teletext"
[ "$(echo "$out" | grep '^keys teletext: ' | sed -n 2p)" = "keys teletext: active page 12" ] || fail "the next Alt+T makes the page opaque"
[ "$(echo "$out" | grep '^keys teletext: ' | sed -n 3p)" = "keys teletext: active page 3" ] || fail "the last Alt+T goes back to live TV"
# Back on live TV the page is gone from the picture: the colour bars again, not a black page.
colour=$(convert shellctl-16-keys.png -colorspace HSL -channel G -separate +channel -format "%[fx:int(100*mean)]" info:)
[ "$colour" -gt 15 ] || fail "the teletext page stays over live TV (mean saturation $colour%)"
file=$(echo "$out" | sed -n 's/^recorded //p')
[ -s "$file" ] || fail "no recording"
echo "$out" | grep -q '^page 5: active 5' || fail "the recorded files page opens"
echo "$out" | grep -q '^keys ok: active page 6' || fail "Enter opens the recording"
[ "$(ls shellctl-*.png | wc -l)" = 19 ] || fail "a picture after each step"
echo "1 passed, 0 failed"
