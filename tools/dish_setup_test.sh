#!/bin/bash
# The dish set-up pages as a new user would walk them, headless on the virtual DVB-S card through
# shellctl: the connection type (a DiSEqC 1.0 4-port switch), the inputs page with Astra 19.2E on
# port 3, the LNB page (C band and back to Ku), then a positioner: east until the meters show the
# satellite (watched as a person would, then halted), store; then a new satellite at 5.0 W with one transponder, a duplicate refused.
# regdump shows what was stored; pictures of the pages as they were looked at.
set -u
SHELLCTL=$1
APP=$2
SAMPLES=$3
REGDUMP=$4
work=$(mktemp -d)
keep=${DISH_SETUP_KEEP:-}
trap '[ -n "$keep" ] && cp "$work"/*.png "$keep"/ 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home CORVEXA_HOME=$work/home/cfg XDG_RUNTIME_DIR=$work/run CORVEXA_HEADLESS=1
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1
astra='[19.2E] Astra 19.2E'
# Pictures at the pages a person looks at (the screen is saved by the commands "picture").
out=$("$SHELLCTL" --clock 5 source 6 \
      page 69 click 4122 choose 3613 '#5' picture 69-switch click 3611 choose 5011 '#2' choose 3620 "$astra" \
      picture 70-port3 click 3624 picture 74-ku choose 3655 '#0' picture 74-c choose 3655 '#1' click 3650 click 3614 \
      page 69 click 4121 click 3260 page 70 choose 3620 "$astra" click 4153 turn east 20 dish picture 164-on-astra \
      click 4154 dish \
      page 71 click 3626 type 3634 'Test Sat' type 3682 5.0 click 3637 click 3631 click 3630 \
      type 3643 11778000 type 3645 27500 choose 3647 '#3' choose 3649 '#1' click 3640 \
      type 3643 11778000 type 3645 27500 choose 3649 '#1' click 3640 picture 73-duplicate page 71 picture 71-list 2>&1)
status=$?
echo "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^page 69: active 69' || fail "the connection-type page opens"
echo "$out" | grep -q '^choose 3613: DiSEqC 1.0/2.0 4 port' || fail "the 4-port switch is offered"
echo "$out" | grep -q '^click 3611: active page 70' || fail "Next opens the inputs page"
echo "$out" | grep -q "^choose 3620: \[19.2E\] Astra 19.2E" || fail "Astra 19.2E is offered"
echo "$out" | grep -q '^click 3624: active page 74' || fail "the LNB button opens the LNB page"
echo "$out" | grep -q '^click 3650: active page 70' || fail "OK on the LNB page goes back"
echo "$out" | grep -q '^click 4153: active page 164' || fail "the positioner button opens the positioner"
echo "$out" | grep -q '^heard E0 31 68' || fail "east drives east"
echo "$out" | grep -q '^turn east: signal after [0-9]' || fail "the meters rise as the dish reaches Astra 19.2E, 10 s east"
echo "$out" | grep -q '^heard E0 31 60' || fail "the second click halts"
echo "$out" | grep -q '^meters 8 92' || fail "the meters show the catalogue's strength and quality"
echo "$out" | grep -q '^heard E0 31 6A 01' || fail "Save stores position 1"
echo "$out" | grep -q '^click 4154: active page 70' || fail "Save goes back to the inputs page"
[ "$(echo "$out" | grep -c '^click 3640: active page 73')" = 2 ] || fail "the transponder page stays"
regs=$("$REGDUMP" HKCU 2>&1)
echo "$regs" | grep -A3 'Input3' | grep -q 'SatName.*Astra 19.2E.xml' || fail "Input3 holds Astra 19.2E"
echo "$regs" | grep -A4 'Input3' | grep -q 'LnbInfo' || fail "Input3 holds its LNB record"
echo "$regs" | grep -A4 'Motor\\Pos1' | grep -q 'SatName.*Astra 19.2E.xml' || fail "Motor\\Pos1 holds Astra 19.2E"
sat=$(find "$HOME" -name 'Test Sat.xml' | head -1)
[ -n "$sat" ] || fail "the new satellite's file"
text=$(iconv -f utf-16 -t utf-8 "$sat")
echo "$text" | grep -q '<Position Longitude="West">5</Position>' || fail "5.0 W stored: $text"
[ "$(echo "$text" | grep -o '<Frequency>11778000</Frequency>' | wc -l)" = 1 ] || fail "one transponder, the duplicate refused: $text"
echo "$text" | grep -q '<FEC>3/4</FEC>' || fail "FEC 3/4"
[ "$(ls dish-*.png | wc -l)" = 7 ] || fail "the pictures"
echo "1 passed, 0 failed"
