#!/bin/bash
# shellctl as a new user would run it, headless on the virtual cards: DVB-T chosen (its list
# scanned first), channels stepped and recalled, time-shift jumps (forward, then back to the
# start), a 2 s recording that ffprobe opens with video and audio and that the catalogue gains,
# then a display change; then OSD items on the three roads, three files played in shuffled order
# and a snapshot identify reads.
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
out=$("$SHELLCTL" source 5 up up recall forward rewind rewind rewind record --seconds 2 display 1280x1024 --png 2>&1)
status=$?
echo "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^source: .*"virtual:0:Corvexa Virtual DVB-T", state 4, source 5, channel 1 ' || fail "source 5 time-shifts channel 1"
[ "$(echo "$out" | grep '^up: ' | sed -n 1p | grep -o 'channel [0-9]*')" = "channel 2" ] || fail "up goes to channel 2"
[ "$(echo "$out" | grep '^up: ' | sed -n 2p | grep -o 'channel [0-9]*')" = "channel 1" ] || fail "up wraps to channel 1"
echo "$out" | grep -q '^recall: .*channel 2 ' || fail "recall returns to channel 2"
# Each rewind steps 10 s back, or to the buffer's start (which three reach however long a loaded
# machine took to get here).
positions=$(echo "$out" | grep -E '^(forward|rewind): ' | sed 's/.*position \([0-9.]*\) s.*/\1/' | tr '\n' ' ')
echo "$positions" | awk '{ for (i = 2; i <= NF; ++i) if (!($i < $(i - 1) || $i == 0)) exit 1; exit !($NF == 0 && NF == 4) }' ||
  fail "rewinds step back to the buffer's start: $positions"
file=$(echo "$out" | sed -n 's/^recorded //p')
[ -s "$file" ] || fail "no recording"
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$file")
echo "$streams" | grep -q video || fail "no video stream in $file"
echo "$streams" | grep -q audio || fail "no audio stream in $file"
echo "$out" | grep -q '^catalogue RecVideo.dat: 1 records' || fail "the catalogue gained no record"
echo "$out" | grep -q '^display: .*state 4, source 5' || fail "the display change keeps the time-shift"
[ "$(ls shellctl-*.png | wc -l)" = 10 ] || fail "a picture after each command"
# The colour bars after every channel step, not a flat grey picture (a retune once dropped the
# colour values to zero contrast and saturation).
for shot in shellctl-0[1-5]-*.png; do
  colour=$(convert "$shot" -colorspace HSL -channel G -separate +channel -format "%[fx:int(100*mean)]" info:)
  [ "$colour" -gt 15 ] || fail "$shot has no colour (mean saturation $colour%)"
done

# The video window's commands: one OSD item per road, three files in shuffled order, a snapshot.
out=$("$SHELLCTL" source 5 osd volume --road 0 osd signal --road 1 osd text --road 2 \
  play --shuffle "$SAMPLES/dvbt-474000.ts" "$SAMPLES/dvbc-346000.ts" "$SAMPLES/atsc-ch30.ts" snapshot 2>&1)
status=$?
echo "$out"
[ $status -eq 0 ] || fail "video commands: exit status $status"
echo "$out" | grep -q '^osd volume on road 0: CVolumeOsd "40"' || fail "the volume item on the window road"
echo "$out" | grep -q '^osd signal on road 1: CSignalQualityOsd .*, on the renderer$' || fail "the signal item on the renderer"
echo "$out" | grep '^osd text on road 2: CTextInfoOsd ' | grep -vq 'on the renderer' || fail "the text item layered"
played=$(echo "$out" | sed -n 's/^play step [0-9]*: //p' | sort -u | wc -l)
[ "$played" = 3 ] || fail "three shuffled steps play the three files, not $played"
echo "$out" | grep -q '^shuffle order: [0-2] [0-2] [0-2]$' || fail "a shuffle order of three"
shot=$(echo "$out" | sed -n 's/^snapshot //p' | head -1)
[ -s "$shot" ] || fail "no snapshot"
identify -format '%m' "$shot" | grep -q JPEG || fail "the snapshot $shot is not a JPEG identify reads"
echo "1 passed, 0 failed"
