#!/bin/bash
# The radio pages as a new user would walk them, keys only, on the virtual analog card's FM (the
# main window plays it in time-shift, as it plays every source it is given): Add FM station, the
# typed 98 MHz and Scan up stopping on the 98.1 MHz station, Add; the station's name and RadioText
# on the radio page within seconds; Channel up empties them at once and they come back; ten
# seconds recorded with the Record key, listed on the recordings page and played from its details
# page; back on the radio page a new schedule made on page 19 reaches the scheduler, which is to
# start the player, and the player started as the scheduler starts it ends cleanly. Under an X
# server of its own (tools/with-xvfb) when Xvfb is there, else headless; a picture after each
# step (RADIO_WALK_KEEP=folder keeps them).
#   radio_walk_test.sh SHELLCTL APP_FOLDER SAMPLES
set -u
keep=${RADIO_WALK_KEEP:-} walk_options="--png --questions"
. "$(dirname "$0")/walk_env.sh"
# The scheduler service and anything it started go with the walk, or the schedule made below would
# start the player minutes later.
trap 'stop_ours; walk_end' EXIT
# Page 13's focus starts on the source box: Right reaches Recordings, Up "Add FM station". On page
# 15 the typed digits go before the shown value ("98 87.90" reads as 98 MHz), Down leaves the
# field (the value is taken) for Scan down, Right is Scan up, and Right again is Add.
text="Corvexa FM: the 440 Hz test tone"
# The output goes to a file: the scheduler service the player starts would hold a pipe open.
run source 4 page 13 keys right,up,ok keys 9,8 keys down keys right,ok wait 1 texts 3216 keys right,ok wait 3 \
      textwait 3801 "$text" 40 texts 3787,3801,3540 keys chup texts 3787,3801 wait 7 texts 3787,3801 \
      keys record wait 10 texts 3787,3801 keys stop wait 1 keys right,right,ok wait 1 keys down keys ok wait 1 \
      keys ok wait 3 keys back wait 1 keys back wait 1 keys right,down,down,ok keys ok wait 1 keys ok wait 1 \
      > "$work/walk.txt" 2>&1
status=$?
out=$(cat "$work/walk.txt")
echo "$out" | grep -v '^\*\*'
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
# The n-th "texts" block's line for a control.
shown() { echo "$out" | awk -v n="$1" -v id="$2" '/^text /{ if (!inside) { block++; inside = 1 } } !/^text /{ inside = 0 }
  block == n && $2 == id ":" { sub(/^text [0-9]+: /, ""); print; exit }'; }
echo "$out" | grep -q '^page 13: active 13' || fail "the radio page opens"
echo "$out" | grep '^page: ' | grep -q 'state 4, source 4' || fail "FM plays in time-shift"
echo "$out" | grep -q '^keys right,up,ok: active page 15' || fail "Add FM station opens page 15"
[ "$(shown 1 3216)" = " 98.10" ] || fail "Scan up stops on the 98.1 MHz station ($(shown 1 3216))"
echo "$out" | grep -q '^keys right,ok: active page 13' || fail "Add goes back to the radio page"
[ "$(shown 2 3540)" = "0 / 1" ] || fail "the station is listed ($(shown 2 3540))"
[ "$(shown 2 3787)" = "CORVEXA " ] || fail "the station's name shows in time-shift ($(shown 2 3787))"
# The RadioText comes in 2A groups over some seconds (more on a loaded machine): the whole of it
# shows once they have all come.
echo "$out" | grep -q '^textwait 3801: shown' || fail "the whole RadioText shows ($(shown 2 3801))"
case "$(shown 3 3801)" in "$text"*) fail "Channel up empties the RadioText at once" ;; esac
[ "$(shown 4 3787)" = "CORVEXA " ] || fail "the name comes back after Channel up ($(shown 4 3787))"
echo "$out" | grep -A1 '^keys record' | grep -q 'state 3' || fail "Record records"
# The RadioText comes back after Channel up; its 2A groups take seconds and start again when the
# recording rebuilds the graph; the name and text stay while recording.
[ -n "$(shown 4 3801 | tr -d ' ')" ] || fail "the RadioText comes back ($(shown 4 3801))"
[ "$(shown 5 3787)" = "CORVEXA " ] || fail "the name stays while recording ($(shown 5 3787))"
[ -n "$(shown 5 3801 | tr -d ' ')" ] || fail "the RadioText stays while recording"
echo "$out" | grep -q '^keys right,right,ok: active page 16' || fail "Recordings opens page 16"
echo "$out" | grep -q '^keys ok: active page 17' || fail "OK on the recording opens page 17"
played=$(echo "$out" | grep -A3 '^keys ok: active page 17' | grep '^wait: ' | tail -1)
echo "$played" | grep -q 'state 5' || fail "Play plays the recording ($played)"
position=$(echo "$played" | sed -n 's/.*position \([0-9.]*\) s.*/\1/p')
awk -v p="${position:-0}" 'BEGIN { exit !(p >= 1.5) }' || fail "the recording's position moves ($played)"
wav=$(find "$HOME" -name '*.wav' | head -1)
[ -n "$wav" ] || fail "the recording is a WAV file"
probe=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$wav")
[ "$probe" = "pcm_s16le,44100,2" ] || fail "the WAV holds 44.1 kHz stereo PCM ($probe)"
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$wav")
awk -v s="${seconds:-0}" 'BEGIN { exit !(s >= 9.5) }' || fail "ten seconds recorded ($seconds s)"
# Back on the radio page, Schedules, New schedule and OK: the scheduler keeps it.
echo "$out" | grep -q '^keys right,down,down,ok: active page 18' || fail "Schedules opens page 18"
echo "$out" | grep -A4 '^keys right,down,down,ok' | grep -q '^keys ok: active page 19' || fail "New schedule opens page 19"
echo "$out" | grep '^keys ok: active page' | tail -1 | grep -q 'page 18' ||
  fail "OK keeps the schedule and goes back ($(echo "$out" | grep '^asked: ' | tail -1))"
python3 -c 'import sys; sys.exit(0 if "New schedule".encode("utf-16-le") in open(sys.argv[1], "rb").read() else 1)' \
  "$CORVEXA_HOME/schedules.dat" 2> /dev/null || fail "the scheduler keeps the radio schedule"
# The window's close names the player to the scheduler (not shellctl, which hosts the window here),
# and the player starts as the scheduler starts it, with "--scheduled", and ends cleanly.
player="$APP/corvexa-tv-player"
python3 -c 'import sys; sys.exit(0 if sys.argv[2].encode("utf-16-le") in open(sys.argv[1], "rb").read() else 1)' \
  "$CORVEXA_HOME/schedules.dat" "$player" 2> /dev/null || fail "the scheduler is to start $player"
CORVEXA_HEADLESS=1 DISPLAY= timeout 120 "$player" --scheduled > "$work/scheduled.txt" 2>&1
started=$?
grep -q 'ERROR: AddressSanitizer' "$work/scheduled.txt" && { cat "$work/scheduled.txt"; fail "the started player's run"; }
[ $started -eq 0 ] || { cat "$work/scheduled.txt"; fail "the player started with --scheduled ends with $started"; }
echo "1 passed, 0 failed"
