#!/bin/bash
# shellctl as a new user would record on the virtual analog card: analog TV chosen, then each
# format the recording-format page offers chosen there and a 2 s recording made with it; ffprobe
# reads each file as that format (container, codec and size of the default records, NTSC).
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

# name | container part | video codec,width,height | audio codec,rate,channels
expected="MPEG1|mpeg|mpeg1video,320,240|mp2,44100,2
MPEG2|mpeg|mpeg2video,720,480|mp2,48000,2
AVI|avi|rawvideo,720,480|pcm_s16le,44100,2
VCD|mpeg|mpeg1video,352,240|mp2,44100,2
DVD|mpeg|mpeg2video,720,480|mp2,48000,2
WAV|wav||pcm_s16le,44100,2
WMA|asf||wmav2,44100,2
WMV|asf|wmv2,640,480|wmav2,44100,2
H.264|mp4|h264,320,240|aac,48000,2
iPad|mp4|h264,720,480|aac,48000,2"
commands=(source 1)
while IFS='|' read -r name _; do commands+=(format "$name" record --seconds 2); done <<< "$expected"
out=$("$SHELLCTL" "${commands[@]}" 2>&1)
status=$?
echo "$out" | grep -v '^xml'
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^source: .* state 4, source 1,' || fail "analog TV time-shifts"
mapfile -t files < <(echo "$out" | sed -n 's/^recorded //p')
[ "${#files[@]}" = "$(echo "$expected" | wc -l)" ] || fail "one recording per format, not ${#files[@]}"
first() { sed -n 1p | sed 's/,*$//'; }
i=0
while IFS='|' read -r name container video audio; do
  file=${files[$i]}
  i=$((i + 1))
  [ -s "$file" ] || fail "$name: no recording $file"
  format=$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "$file")
  [[ "$format" == *"$container"* ]] || fail "$name: container $format, not $container"
  got=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 "$file" | first)
  [ "$got" = "$video" ] || fail "$name: video \"$got\", not \"$video\""
  got=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$file" | first)
  [ "$got" = "$audio" ] || fail "$name: audio \"$got\", not \"$audio\""
  echo "$name: $file is $format, video \"$video\", audio \"$audio\""
done <<< "$expected"
echo "$out" | grep -q "^formats offered: .*MPEG2" || fail "MPEG-2 offered"
echo "1 passed, 0 failed"
