#!/bin/bash
# shellctl's event commands as a new user would run them, headless on the virtual cards: DVB-C
# chosen on the DVB-T/C card (so it has a list), DVB-T on its own card, a typed channel number,
# both cards side by side, then two preview windows of the DVB-T multiplex.
set -u
SHELLCTL=$1
APP=$2
SAMPLES=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home CORVEXA_HOME=$work/home/cfg XDG_RUNTIME_DIR=$work/run CORVEXA_HEADLESS=1
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
out=$("$SHELLCTL" source 7 source 5 digits 6 multiview 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^typed 6: channel "6" ' || fail "typing 6 tunes channel 6"
echo "$out" | grep -q '^digits: .*"virtual:0:Corvexa Virtual DVB-T", state 4, source 5, channel 2 ' || fail "the typed channel is the window's"
echo "$out" | grep -q '^multiview: ' || fail "multi-view did nothing"
out=$("$SHELLCTL" source 5 preview 2 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || fail "preview: exit status $status"
echo "$out" | grep -q '^preview: ' || fail "no preview"
echo "1 passed, 0 failed"
