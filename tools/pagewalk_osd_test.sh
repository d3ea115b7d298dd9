#!/usr/bin/env bash
# pagewalk's on-screen displays and popup menus, headless on the virtual clock: volume keys held
# update one display that hides 5 s after the last, the channel display names the service, a
# right click draws the menu open, a menu command shows its display.
#   tools/pagewalk_osd_test.sh PAGEWALK APP_FOLDER
set -euo pipefail
tool="$1"
app="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=1280x1024
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/out"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$scratch/walk" <<'SCRIPT'
video 2
source 5
channel 1 | Corvexa Eins
activate 3
osdwindows 1
osd volume 40
wait 4000
osd volume 45 mute
wait 4000
wait 1100
wait 200
osd channel
rclick 100 850
menu 6032
SCRIPT
start=$(date +%s)
"$tool" --app "$app" "$scratch/walk" "$scratch/out" > "$scratch/lines"
[ $(( $(date +%s) - start )) -lt 60 ] || { echo "the walk took a minute or more"; exit 1; }
expect() {
  grep -F -- "$1" "$scratch/lines" > /dev/null || { echo "missing: $1"; cat "$scratch/lines"; exit 1; }
}
expect "006 osd volume 40: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CVolumeOsd 40"
expect "009 wait 4000: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CVolumeOsd 45"
expect "011 wait 200: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd -"
expect "012 osd channel: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CChOsd \"1\" + CTextInfoOsd \"Corvexa Eins\""
# Page 3 is the live page: its video fills the page, so there is no small video to stop.
expect " >, Channel information, Last channel, Schedule, Programme guide, Teletext, Sleep in minutes: >, Always on top,"
expect "013 rclick 100 850: ok"
expect "014 menu 6032: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CTextInfoOsd \"16:9\""
expect "misses 0"
[ -s "$scratch/out/013-menu.png" ] || { ls "$scratch/out"; exit 1; }
# The channel display's dark box at the top right of the screen.
command -v convert > /dev/null || exit 0
shot=$(ls "$scratch/out"/012-*.png)
[ "$(convert "$shot" -format '%[fx:p{1200,120}.b<0.2]' info:)" = 1 ] || { echo "no channel display in $shot"; exit 1; }
