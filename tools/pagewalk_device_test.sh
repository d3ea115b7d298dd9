#!/usr/bin/env bash
# pagewalk --device virtual as a new user tries it: the device layer on the virtual cards
# previews the first DVB-T service in the frame's video window; the channel display names the
# service of the stream's SDT, the video display the size and scan ffprobe reads, the audio
# display both tracks' languages; a right click draws the video window's menu. Headless, on the
# virtual clock, in under a minute.
#   tools/pagewalk_device_test.sh PAGEWALK APP_FOLDER SAMPLES
set -euo pipefail
tool="$1"
app="$2"
samples="$3"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=1280x1024
export CORVEXA_VIRTUAL_TUNERS="$samples/virtual_tuners.xml"
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/out"
chmod 700 "$XDG_RUNTIME_DIR"
ts="$samples/dvbt-474000.ts"
service=$(ffprobe -v error -show_entries program_tags=service_name -of default=nw=1:nk=1 "$ts" | sed -n 1p)
probe() { ffprobe -v error -select_streams v:0 -show_entries "stream=$1" -of default=nw=1:nk=1 "$ts" | sed -n 1p; }
width=$(probe width)
height=$(probe height)
order=$(probe field_order)
size="${width}x${height}"
[ "$order" = progressive ] && scan="${height}p" || scan="${height}i"
cat > "$scratch/walk" <<'SCRIPT'
activate 3
osdwindows 1
osd volume 40
osd channel
wait 5100
wait 100
wait 5100
wait 100
wait 5100
wait 100
rclick 100 850
menu 6043
SCRIPT
start=$(date +%s)
"$tool" --app "$app" --device virtual "$scratch/walk" "$scratch/out" > "$scratch/lines"
[ $(( $(date +%s) - start )) -lt 60 ] || { echo "the walk took a minute or more"; exit 1; }
expect() {
  grep -F -- "$1" "$scratch/lines" > /dev/null || { echo "missing: $1"; cat "$scratch/lines"; exit 1; }
}
expect "device: "
expect "003 osd volume 40: ok"
expect "osd CChOsd \"1\" + CTextInfoOsd \"$service\""
expect "005 wait 5100: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CVideoInfoOsd \"SDTV\" \"$scan\" \"${size/x/ x }\""
expect "007 wait 5100: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CAudioModeOsd \"German\" \"English\""
expect "009 wait 5100: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CSignalQualityOsd"
expect "menu: Input source >, "
expect " >, Channel information, Last channel,"
expect "012 menu 6043: ok | stack 1,3 | shared 0 | active 3 | wizard - | osd CTextNumOsd"
[ -s "$scratch/out/011-menu.png" ] || { ls "$scratch/out"; exit 1; }
