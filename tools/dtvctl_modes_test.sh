#!/bin/sh
# dtvctl record, timeshift and net as a person runs them, headless, on three ffmpeg-made services
# (DVB-T MPEG-2 with MPEG audio, DVB-T H.264 with AAC, ATSC MPEG-2 with AC-3): every file a mode
# leaves must open in ffprobe with the streams its branch gives. The multiplexes carry what a scan
# tune waits for (a NIT, or ATSC's MGT and VCT), so no run waits out the parse time.
# Usage: dtvctl_modes_test.sh DTVCTL [record|timeshift|net...] (all when none is named; CTest runs
# the three side by side).
set -e
dtvctl="$1"
shift
modes="${*:-record timeshift net}"
tools=$(dirname "$0")
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
export CORVEXA_HOME="$d" HOME="$d" XDG_RUNTIME_DIR="$d" CORVEXA_HEADLESS=1
mux() { # out size rate vcodec acodec
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=$2:rate=$3:duration=3" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" \
    -c:v "$4" -g 12 -bf 0 -b:v 800k -c:a "$5" -b:a 128k -ac 2 -f mpegts -mpegts_flags nit -muxrate 1500000 \
    -mpegts_start_pid 0x200 "$d/$1"
}
# Only the services the modes asked for are made: time-shift needs no ATSC, the network mode only
# MPEG-2.
needs() { # service: whether a mode asked for uses it
  for mode in $modes; do
    case "$mode:$1" in record:* | timeshift:mpeg2 | timeshift:h264 | net:mpeg2) return 0 ;; esac
  done
  return 1
}
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<VirtualTuners Paced="1">'
  if needs mpeg2; then
    mux mpeg2.ts 320x240 25 mpeg2video mp2
    echo "<Card Name=\"T MPEG-2\" CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\"><Mux Standard=\"DVB-T\" \
Frequency=\"474000\" Bandwidth=\"8\" File=\"$d/mpeg2.ts\"/></Card>"
  fi
  if needs h264; then
    mux h264.ts 320x240 25 libx264 aac
    echo "<Card Name=\"T H.264\" CardId=\"902\" Standards=\"DVB-T\" Inputs=\"Antenna\"><Mux Standard=\"DVB-T\" \
Frequency=\"482000\" Bandwidth=\"8\" File=\"$d/h264.ts\"/></Card>"
  fi
  if needs atsc; then
    mux atsc-raw.ts 320x240 30000/1001 mpeg2video ac3
    python3 "$tools/add_psip.py" "$d/atsc-raw.ts" "$d/atsc.ts"
    echo "<Card Name=\"ATSC\" CardId=\"502\" Standards=\"ATSC\" Inputs=\"Antenna\"><Mux Standard=\"ATSC\" \
Frequency=\"569029\" File=\"$d/atsc.ts\"/></Card>"
  fi
  echo '</VirtualTuners>'
} > "$d/virtual_tuners.xml"
export CORVEXA_VIRTUAL_TUNERS="$d/virtual_tuners.xml"
streams() { # file: "codec[ WxH]" per stream, sorted, on one line
  ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$1" 2>/dev/null |
    awk -F, '$1 != "" { if ($2 != "") print $1 " " $2 "x" $3; else print $1 }' | sort ${UNIQUE:+-u} | tr '\n' ';'
}
steps_back() { # file: packets whose decoding time does not rise above the one before in its stream
  ffprobe -v error -show_entries packet=stream_index,dts -of csv=p=0 "$1" 2>/dev/null |
    awk -F, '$2 != "N/A" && $2 != "" { if (($1 in last) && $2 + 0 <= last[$1]) n++; last[$1] = $2 + 0 } END { print n + 0 }'
}
shown_early() { # file: packets presented before they are decoded
  ffprobe -v error -show_entries packet=pts,dts -of csv=p=0 "$1" 2>/dev/null |
    awk -F, '$1 != "N/A" && $1 != "" && $2 != "N/A" && $2 != "" && $1 + 0 < $2 + 0 { n++ } END { print n + 0 }'
}
run() { # expected-streams file dtvctl-arguments...
  want="$1"; file="$2"; shift 2
  "$dtvctl" "$@" --seconds 2 > "$d/log" 2>&1 || { cat "$d/log"; echo "FAILED: dtvctl $*"; exit 1; }
  got=$(streams "$file")
  echo "dtvctl $*: $got"
  [ "$got" = "$want" ] || { cat "$d/log"; echo "FAILED: want $want"; exit 1; }
  # Time stamps rise in every stream of every file a mode writes, a recording's (its audio PES once
  # repeated a time every few frames) and a saved time-shift's (its writer once kept the ring's
  # pieces as units and put decode times a fixed lead before the pictures'). A byte copy of the
  # broadcast (RAW=1) keeps the broadcast's own times, the virtual tuner's loop included.
  [ -n "$RAW" ] && return
  back=$(steps_back "$file")
  [ "$back" = 0 ] || { echo "FAILED: $back time stamps step back in $file"; exit 1; }
  early=$(shown_early "$file")
  [ "$early" = 0 ] || { echo "FAILED: $early pictures shown before they are decoded in $file"; exit 1; }
  # A recording, stopped or ended, and a saved time-shift decode whole to their last picture (the
  # file writer once closed before the multiplexer stopped and wrote its last packs).
  case "$1" in
    record | timeshift)
      errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1 | head -5)
      [ -z "$errors" ] || { echo "FAILED: $file does not decode cleanly: $errors"; exit 1; } ;;
  esac
}
mode_record() {
  run "mp2;mpeg2video 320x240;" "$d/ps.mpg" record --card "T MPEG-2" --format 1 --out "$d/ps.mpg"
  run "aac;h264 320x240;" "$d/h264.mp4" record --card "T H.264" --format 9 --out "$d/h264.mp4"
  run "aac;" "$d/radio.mp4" record --card "T H.264" --format 6 --out "$d/radio.mp4"
  run "mp2;" "$d/radio.mpg" record --card "T MPEG-2" --format 7 --out "$d/radio.mpg"
  run "ac3;" "$d/atsc.mpg" record --card "ATSC" --format 7 --out "$d/atsc.mpg"
  run "wmav2;wmv2 320x240;" "$d/wm.asf" record --card "T MPEG-2" --format 8 --out "$d/wm.asf"
  run "aac;h264 720x480;" "$d/scaled.mp4" record --card "T MPEG-2" --format 9 --downscale 4 --out "$d/scaled.mp4"
}
mode_timeshift() {
  # Time-shift: engine 1 keeps its ring as a transport stream (its PMT held more than once, so
  # ffprobe may list the program twice); engine 2 shows pictures played back from its buffer (an
  # H.264 service needs a few seconds for its first whole picture); engine 3 builds and runs.
  UNIQUE=1 RAW=1 run "aac;h264 320x240;" "$d/ring.ts" timeshift --card "T H.264" --engine 1 --save --out "$d/ring.ts"
  grep -q "played again from" "$d/log"
  "$dtvctl" timeshift --card "T MPEG-2" --engine 2 --out "$d/sbe/buffer.sbe" --seconds 2 > "$d/log" 2>&1 || { cat "$d/log"; exit 1; }
  grep -q "filter: StreamBufferSink" "$d/log"
  # The playback object shows pictures from the buffer.
  grep -Eq "played back from the buffer: [1-9][0-9]* pictures shown" "$d/log" || { cat "$d/log"; exit 1; }
  # Engine 2 with save-to-disk: the recorder starts with the graph and its file opens in ffprobe.
  run "mp2;mpeg2video 320x240;" "$d/sbe/saved.mpg" timeshift --card "T MPEG-2" --engine 2 --save --out "$d/sbe/saved.mpg"
  # An H.264 service: the sink takes the H.264 output; the multiplexer engine refuses it.
  "$dtvctl" timeshift --card "T H.264" --engine 2 --out "$d/sbe/h264.sbe" --seconds 3 > "$d/log" 2>&1 || { cat "$d/log"; exit 1; }
  grep -q "TimeshiftMode engine 2 (stream buffer): 0x00000000" "$d/log"
  ! "$dtvctl" timeshift --card "T H.264" --engine 3 --out "$d/h264.tsb" --seconds 1 > "$d/log" 2>&1
  grep -q "TimeshiftMode engine 3 (TimeShift filter): 0x80004001" "$d/log"
  "$dtvctl" timeshift --card "T MPEG-2" --engine 3 --out "$d/shift.tsb" --seconds 2 > "$d/log" 2>&1 || { cat "$d/log"; exit 1; }
  grep -q "filter: Corvexa TimeShift" "$d/log"
}
mode_net() {
  # Network: over HTTP the multiplexed stream reaches the sender's input 0; NetRecordModeW also
  # writes its file; over RTSP input 0 takes the video.
  run "mp2;mpeg2video 320x240;" "$d/net.mpg.sent" net --card "T MPEG-2" --transport 2 --format 1 --record --out "$d/net.mpg"
  grep -q "sender: transport 3 (3)" "$d/log"
  grep -q "sender: transport 5 (102, 101)" "$d/log"
  [ "$(streams "$d/net.mpg")" = "mp2;mpeg2video 320x240;" ]
  run "mpeg2video 320x240;" "$d/rtsp.sent" net --card "T MPEG-2" --transport 1 --format 1 --out "$d/rtsp"
  grep -q "sender: rtsp 3 (101, 102, 103, 104)" "$d/log"
}
for mode in $modes; do "mode_$mode"; done
echo "$modes: wrote what ffprobe reads"
