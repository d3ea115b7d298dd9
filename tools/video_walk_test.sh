#!/bin/bash
# The video library as a new user would walk it: clips ffmpeg makes in the videos folder
# ("VideoPath" by default: ~/Videos) in kinds the default "VideoPlaybackSupport" lists, a 12-second
# H.264 MP4 (made last, so listed first), MPEG-4 AVI, MPEG-2 and an audio-only MP4. Page 21 lists
# the four, the clips with their pictures and the audio-only file with its placeholder; Right takes
# the focus into the list on the first clip and OK plays it on page 22, where a pointer move shows
# the time slider at the clip's length and the position moves on; the thumb dragged with the mouse
# to 8 s and let go seeks there; the Stop key stops the clip and returns to the library. Under an
# X server of its own (tools/with-xvfb) when Xvfb is there, else headless; a picture after each
# step (VIDEO_WALK_KEEP=folder keeps them): the library with its pictures (2), the clip playing
# with its slider (6), after the seek (7).
#   video_walk_test.sh SHELLCTL APP_FOLDER SAMPLES
set -u
keep=${VIDEO_WALK_KEEP:-} walk_options=--png
. "$(dirname "$0")/walk_env.sh"
fail() { echo "FAIL: $*"; exit 1; }
videos=$HOME/Videos
mkdir -p "$videos"
clip() {
  ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i sine -t "$1" "${@:3}" "$videos/$2" \
    2>> "$work/ffmpeg.log" || fail "ffmpeg $2"
}
# The library lists the newest first: the long clip is made last.
ffmpeg -v error -f lavfi -i sine -t 2 -c:a aac "$videos/e_tune.mp4" || fail "ffmpeg e_tune.mp4"
clip 2 d_clip.mpg -c:v mpeg2video -q:v 2 -c:a mp2
clip 2 c_clip.avi -c:v mpeg4 -q:v 2 -c:a mp3
sleep 1
clip 12 a_clip.mp4 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac
out=$(run page 21 wait 4 keys right,ok wait 1 pointer wait 2 slide 8 keys stop wait 1 2>&1)
status=$?
echo "$out" | grep -v '^\*\*'
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^page 21: active 21' || fail "the video library opens"
shot() { ls shellctl-"$(printf %02d "$1")"-*.png; }
# testsrc2's colours in the pictures: many more colours than the page's own blues and greys.
colours=$(convert "$(shot 2)" -resize 25% -colors 256 -unique-colors -format '%w' info:)
[ "$colours" -gt 60 ] || fail "the clips show their pictures ($colours colours)"
echo "$out" | grep -q '^keys right,ok: active page 22' || fail "OK on the first clip opens the playback page"
waited() { echo "$out" | grep '^wait: ' | sed -n "${1}p"; }
position() { waited "$1" | sed -n 's/.*position \([0-9.]*\) s.*/\1/p'; }
waited 2 | grep -q 'state 5' || fail "the clip plays ($(waited 2))"
p2=$(position 2)
p3=$(position 3)
awk -v a="${p2:-0}" -v b="${p3:-0}" 'BEGIN { exit !(b > a) }' || fail "the position moves on ($p2 s, then $p3 s)"
# Let go at 8 s (a key frame each second): the position is there, and goes on from it.
echo "$out" | grep -q '^slide 8: length 00:1[12], thumb showed 00:00:0[78]$' ||
  fail "the slider shows the clip's length and the time under the thumb ($(echo "$out" | grep '^slide'))"
slid=$(echo "$out" | grep '^slide: ' | sed -n 's/.*position \([0-9.]*\) s.*/\1/p')
awk -v p="${slid:-0}" 'BEGIN { exit !(p >= 7.0 && p <= 10.5) }' || fail "the release seeks to 8 s ($slid s)"
echo "$out" | grep -q '^keys stop: active page 21' || fail "Stop returns to the library"
[ "$(position 4)" = "0.0" ] || fail "Stop stops the clip ($(waited 4))"
echo "1 passed, 0 failed"
