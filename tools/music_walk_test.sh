#!/bin/bash
# The music player as a new user would walk it, keys only: a play list of two short files (an MP3
# and a WAV that ffmpeg makes, "Playback.dat" written as the folder page writes it); on page 25
# the list takes the focus and OK plays its first row; when that file ends the player goes on to
# the second by itself, whose position keeps pace with the clock. Under an
# X server of its own (tools/with-xvfb) when Xvfb is there, else headless; a picture after each
# step (MUSIC_WALK_KEEP=folder keeps them).
#   music_walk_test.sh SHELLCTL APP_FOLDER SAMPLES
set -u
keep=${MUSIC_WALK_KEEP:-} walk_options=--png
. "$(dirname "$0")/walk_env.sh"
trap 'stop_ours; walk_end' EXIT
mkdir -p "$work/music"
fail() { echo "FAIL: $*"; exit 1; }
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=4" -c:a libmp3lame -b:a 128k "$work/music/first.mp3" || fail "ffmpeg"
ffmpeg -v error -f lavfi -i "sine=frequency=660:duration=90" -c:a pcm_s16le "$work/music/second.wav" || fail "ffmpeg"
# A first start makes the user folder, where the play list lives.
run wait 1 > "$work/first.txt" 2>&1 || { cat "$work/first.txt"; fail "the first start"; }
user=$(find "$HOME" -type d -name "Corvexa TV Player" | head -1)
[ -n "$user" ] || fail "the user folder is made"
# "Playback.dat": each path as a wide archive string (FF FE FF, the length in a byte, or FF and
# 16 bits from 255 on, then UTF-16).
python3 - "$user/Playback.dat" "$work/music/first.mp3" "$work/music/second.wav" << 'PY'
import struct, sys
with open(sys.argv[1], "wb") as out:
    for path in sys.argv[2:]:
        n = len(path)
        size = bytes([n]) if n < 255 else b"\xff" + struct.pack("<H", n)
        out.write(b"\xff\xfe\xff" + size + path.encode("utf-16-le"))
PY
# Page 25's focus starts off the list: Left takes it into the list, OK plays the selected (first)
# row. The MP3 lasts 4 s: after 2 s it plays, after 6 s more the WAV (90 s) does.
run page 25 keys left keys ok wait 2 playing wait 6 playing wait 3 playing > "$work/walk.txt" 2>&1
status=$?
out=$(cat "$work/walk.txt")
echo "$out" | grep -v '^\*\*'
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^page 25: active 25' || fail "the music page opens"
# The status line after each wait and the play-list entry after it.
waited() { echo "$out" | grep '^wait: ' | sed -n "${1}p"; }
entry() { echo "$out" | grep '^playing ' | sed -n "${1}p"; }
position() { waited "$1" | sed -n 's/.*position \([0-9.]*\) s.*/\1/p'; }
waited 1 | grep -q 'state 5' || fail "OK plays the list ($(waited 1))"
# OK played the first row and no key followed: the second file playing later is the first one's
# end reported and the list's step taken. (A loaded machine may take the first 4 s over before the
# first reading, so that reading may already show the second file.)
entry 1 | grep -q '^playing [01] of 2: .*/\(first.mp3\|second.wav\)$' || fail "the list plays ($(entry 1))"
entry 2 | grep -q '^playing 1 of 2: .*/second.wav$' || fail "the first file's end plays the next ($(entry 2))"
entry 3 | grep -q '^playing 1 of 2: .*/second.wav$' || fail "the next file goes on ($(entry 3))"
waited 3 | grep -q 'state 5' || fail "the next file plays ($(waited 3))"
# Over the last 3 s wait (and the pictures taken around it) the position moves on by about that
# much: with the clock, neither stuck nor running ahead. The position against the clock itself is
# pinned in the file source's own tests.
p2=$(position 2)
p3=$(position 3)
awk -v a="${p2:-0}" -v b="${p3:-0}" 'BEGIN { d = b - a; exit !(d >= 2.0 && d <= 6.0) }' ||
  fail "the position keeps pace with the clock ($p2 s, then $p3 s 3 s later)"
echo "1 passed, 0 failed"
