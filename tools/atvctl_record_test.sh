#!/bin/sh
# atvctl record on the virtual analog card, every record format in one standard, read back by
# ffprobe: streams, codecs, picture sizes and length.
# Usage: atvctl_record_test.sh ATVCTL ntsc|pal [mpeg|avi_mp3_wav|wm_mp4|split...] (the groups of
# formats, all when none is named; CTest runs them side by side)
set -eu
atvctl=$1
standard=$2
shift 2
groups="${*:-mpeg avi_mp3_wav wm_mp4 split}"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
export CORVEXA_HOME="$d" HOME="$d" CORVEXA_HEADLESS=1
pal=""
[ "$standard" = pal ] && pal=--pal
if [ "$standard" = pal ]; then half=288 full=576 quarter=384x288; else half=240 full=480 quarter=320x240; fi
failed=0

# record NAME "EXPECTED STREAMS" ARGS...: the streams as "codec[:WxH]" in ffprobe's order. Without
# a graph clock the preview renderers do not hold the recording to real time.
record() {
  name=$1 want=$2
  shift 2
  if ! "$atvctl" record $pal --unpaced --seconds 2 --out "$d/$name" "$@" > "$d/$name.log" 2>&1; then
    echo "FAIL $name: atvctl failed"; cat "$d/$name.log"; failed=1; return
  fi
  got=$(ffprobe -v error -show_entries stream=codec_name,width,height -of json "$d/$name" | python3 -c '
import json, sys
streams = json.load(sys.stdin)["streams"]
print(" ".join(s["codec_name"] + (":%dx%d" % (s["width"], s["height"]) if "width" in s else "") for s in streams))')
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$d/$name")
  if [ "$got" != "$want" ]; then echo "FAIL $name: streams '$got', expected '$want'"; failed=1; return; fi
  # About two seconds of stream time (audio frames and GOPs round it).
  if ! awk -v t="$duration" 'BEGIN { exit !(t > 1.8 && t < 2.3) }'; then
    echo "FAIL $name: duration $duration"; failed=1; return
  fi
  echo "ok $name: $got, $duration s"
}

# net NAME "EXPECTED STREAMS" ARGS...: the network sender's Windows Media stream as its record
# copy keeps it (the format's profile handed on as the player hands it), streams as for record.
net() {
  name=$1 want=$2
  shift 2
  if ! "$atvctl" net $pal --unpaced --seconds 2 --record "$d/$name" "$@" > "$d/$name.log" 2>&1; then
    echo "FAIL $name: atvctl net failed"; cat "$d/$name.log"; failed=1; return
  fi
  got=$(ffprobe -v error -show_entries stream=codec_name,width,height -of json "$d/$name" | python3 -c '
import json, sys
streams = json.load(sys.stdin)["streams"]
print(" ".join(s["codec_name"] + (":%dx%d" % (s["width"], s["height"]) if "width" in s else "") for s in streams))')
  if [ "$got" != "$want" ]; then echo "FAIL $name: streams '$got', expected '$want'"; failed=1; return; fi
  echo "ok $name: $got"
}

group_mpeg() {
  record f0.mpg "mpeg1video:352x$half mp2" --format 0
  record f1.mpg "mpeg2video:720x$full mp2" --format 1
  record f2.mpg "mpeg1video:352x$half mp2" --format 2
  record f3.mpg "mpeg2video:480x$full mp2" --format 3
  record f4.mpg "dvd_nav_packet mpeg2video:720x$full mp2" --format 4
}
group_avi_mp3_wav() {
  record f5.avi "rawvideo:$quarter pcm_s16le" --format 5 --size 320x240
  record f5x.avi "mpeg4:$quarter adpcm_ima_wav" --format 5 --size 320x240 --video-codec "Xvid MPEG-4 Codec" \
    --audio-codec "IMA ADPCM"
  record f6.mp3 "mp3" --format 6
  record f7.wav "pcm_s16le" --format 7
  record f7.mp3 "mp3" --format 7 --audio-codec "LAME Audio Encoder"

  # The sound is the channel's tone, not silence; the pictures move (the card's frame counter).
  peak=$(ffmpeg -v info -i "$d/f7.wav" -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(-*[0-9.]*\) dB.*/\1/p')
  if awk -v p="${peak:--99}" 'BEGIN { exit !(p > -30) }'; then echo "ok tone: $peak dB"; else echo "FAIL tone: $peak dB"; failed=1; fi
  distinct=$(ffmpeg -v error -i "$d/f5.avi" -map 0:v -f framemd5 - | grep -v '^#' | awk -F, '{ print $6 }' | sort -u | wc -l)
  if [ "$distinct" -gt 10 ]; then echo "ok pictures: $distinct distinct"; else echo "FAIL pictures: $distinct distinct"; failed=1; fi
}
group_wm_mp4() {
  record f8.wmv "wmv2:320x240 wmav2" --format 8
  record f8a.wma "wmav2" --format 8 --profile audio
  record f9.mp4 "h264:320x240 aac" --format 9 --size 384x288
  record f10.wmv "wmv2:320x240 wmav2" --format 10
  record fm9.mp4 "aac" --format 9 --fm
  net n8.wmv "wmv2:320x240 wmav2" --format 8
  net n8a.wma "wmav2" --format 8 --profile audio
  net n10.wmv "wmv2:320x240 wmav2" --format 10
}
group_split() {
  # The record timer cuts a WAV recording at 98 % of 1 MB: every part opens alone. The card runs
  # for wall time here, as each split stops and runs it again.
  if "$atvctl" record $pal --format 7 --split 1 --wall 6 --out "$d/split.wav" > "$d/split.log" 2>&1; then
    parts=0
    for part in "$d"/split*.wav; do
      ffprobe -v error -show_entries format=duration -of csv=p=0 "$part" > /dev/null || { echo "FAIL split: $part"; failed=1; }
      parts=$((parts + 1))
    done
    if [ "$parts" -lt 2 ]; then echo "FAIL split: $parts parts"; failed=1; else echo "ok split: $parts parts"; fi
  else
    echo "FAIL split: atvctl failed"; cat "$d/split.log"; failed=1
  fi
}
for group in $groups; do "group_$group"; done
exit $failed
