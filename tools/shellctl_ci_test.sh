#!/bin/bash
# shellctl ci as a new user would run it, headless on the sample catalogue's cards with a virtual
# CAM: the T/C stick's plain interface shows its progress to 100 %, the S2 card's module reports
# through its callbacks; on both the CAM's menu is walked and its text answer shows as a page line.
# The sources' first scans run on the fast clock (a multiplex without signal given up sooner).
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
expect() { echo "$out" | grep -q "$1" || fail "$2"; }

out=$("$SHELLCTL" --clock 5 source 7 ci --choose 1,0,3 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || fail "plain: exit status $status"
expect '^box: Initializing CI\.\.\.[0-9]*%$' "plain: the progress in the box"
expect '^box: Initializing CI\.\.\.100%$' "plain: the box ends at 100 %"
expect '^ci: module ready (plain interface)$' "plain: the module is ready"
expect '^CAM menu: "Subscription" "Active packages"$' "plain: the first choice opens the list"
[ "$(echo "$out" | grep -c '^CAM menu: "Main menu"')" = 2 ] || fail "plain: back returns to the main menu"
expect '^page line: Corvexa Virtual CAM 1.0$' "plain: the module's text as a page line"

out=$("$SHELLCTL" --clock 5 source 6 ci --choose 3 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || fail "extended: exit status $status"
expect '^box: Corvexa Virtual CAM inserted' "extended: the module's name in the box"
expect '^box: CAM module ready$' "extended: the ready text in the box"
expect '^ci: module ready (extended interface)$' "extended: the module is ready"
expect '^CAM menu: "Main menu" "Corvexa Virtual CAM"$' "extended: the menu in the CAM box"
expect '^page line: Corvexa Virtual CAM 1.0$' "extended: the module's text as a page line"
echo "1 passed, 0 failed"
