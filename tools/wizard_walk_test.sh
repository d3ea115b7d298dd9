#!/bin/bash
# The first-run wizard as a new user walks it with the remote, headless over the virtual cards in
# first-run state through shellctl: "wizard" stands for Yes to the player's question; then only
# OK: the device choice, the first device's page naming the devices waiting, its region page, its
# analog source page, signal page and scan (stopped once the catalogue's channels 3 and 4 are
# found), the completion page's Finish, and the next device's page. regdump shows the first
# device out of first-run state and the next one still in it; a picture per page.
set -u
SHELLCTL=$1
APP=$2
SAMPLES=$3
REGDUMP=$4
work=$(mktemp -d)
keep=${WIZARD_WALK_KEEP:-}
trap '[ -n "$keep" ] && cp "$work"/*.png "$keep"/ 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home CORVEXA_HOME=$work/home/cfg XDG_RUNTIME_DIR=$work/run CORVEXA_HEADLESS=1
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1
out=$("$SHELLCTL" wizard picture 36 keys ok picture 95 keys ok picture 50 keys ok picture 90 keys ok picture 40 \
      keys ok picture 41 keys ok wait 10 keys ok wait 3 picture 41-found keys ok wait 2 picture 89 keys ok wait 2 \
      picture 95-next \
      wizardstate 2>&1)
status=$?
echo "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^wizard: active page 36' || fail "the wizard opens on the device choice"
for page in 95 50 90 40 41 89; do
  echo "$out" | grep -q "^keys ok: active page $page" || fail "OK reaches page $page"
done
echo "$out" | grep -q '^wizardstate: running at page 95' || fail "Finish opens the next device's page"
echo "$out" | grep -q 'channel 3 "<CH 3>"' || fail "the scan finds the catalogue's channel 3"
regs=$("$REGDUMP" HKCU 2>&1)
# The flag of a device key: the byte under its "IsFirstRun" line (nothing when never written).
flag() { echo "$regs" | awk -v dev="$1" 'index($0, "HKEY") == 1 { on = index($0, "\\Device\\") && substr($0, length($0) - length(dev) + 1) == dev; next }
                                         on && /"IsFirstRun"/ { getline; print $1; exit }'; }
[ "$(flag 'dev_a002#1')" = 00 ] || fail "the first device (the analog V-Chip board) left first-run state: $(flag 'dev_a002#1')"
[ "$(flag 'Corvexa Virtual DVB-T')" != 00 ] || fail "the next device is still to be set up"
[ "$(ls dish-*.png | wc -l)" = 9 ] || fail "the pictures"
echo "1 passed, 0 failed"
