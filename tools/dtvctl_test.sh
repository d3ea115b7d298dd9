#!/bin/sh
# dtvctl as a person runs it, headless: three services made by ffmpeg (DVB-T MPEG-2 with MPEG
# audio, DVB-T H.264 with AAC, ATSC MPEG-2 with AC-3) on virtual cards of a catalogue of our own;
# each must show pictures and play sound, and the picture saved must match ffmpeg's own decode
# of the (still) source at 40 dB PSNR or better.
set -e
dtvctl="$1"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
export CORVEXA_HOME="$d" HOME="$d" XDG_RUNTIME_DIR="$d" CORVEXA_HEADLESS=1
mux() { # out size rate vcodec acodec
  ffmpeg -nostdin -v error -y -f lavfi -i "smptebars=size=$2:rate=$3:duration=3" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" \
    -c:v "$4" -g 12 -b:v 1500k -c:a "$5" -b:a 128k -ac 2 -f mpegts -mpegts_flags nit -muxrate 3000000 \
    -mpegts_start_pid 0x200 "$d/$1"
}
mux mpeg2.ts 720x576 25 mpeg2video mp2
mux h264.ts 720x576 25 libx264 aac
mux atsc-raw.ts 720x480 30000/1001 mpeg2video ac3
# ATSC's MGT and VCT, which the scan tune waits for.
python3 "$(dirname "$0")/add_psip.py" "$d/atsc-raw.ts" "$d/atsc.ts"
cat > "$d/virtual_tuners.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<VirtualTuners Paced="1">
<Card Name="T MPEG-2" CardId="901" Standards="DVB-T" Inputs="Antenna"><Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File="$d/mpeg2.ts"/></Card>
<Card Name="T H.264" CardId="902" Standards="DVB-T" Inputs="Antenna"><Mux Standard="DVB-T" Frequency="482000" Bandwidth="8" File="$d/h264.ts"/></Card>
<Card Name="ATSC" CardId="502" Standards="ATSC" Inputs="Antenna"><Mux Standard="ATSC" Frequency="569029" File="$d/atsc.ts"/></Card>
</VirtualTuners>
XML
export CORVEXA_VIRTUAL_TUNERS="$d/virtual_tuners.xml"
for card in "T MPEG-2:mpeg2.ts" "T H.264:h264.ts" "ATSC:atsc.ts"; do
  name=${card%%:*}
  file=${card#*:}
  "$dtvctl" --card "$name" --seconds 3 --png "$d/shown.png" > "$d/log" 2>&1 || { cat "$d/log"; exit 1; }
  grep -v 'filter:\|frame dimensions' "$d/log"
  grep -q 'audio renderer: [1-9]' "$d/log"
  # The program is on the scanned carrier: its PIDs change, the tuner is not tuned again.
  grep -q 'retuned: no' "$d/log"
  # Sound goes through the real Wave Effect; the exception counter sits in the graph.
  grep -q 'filter: Corvexa Wave Effect$' "$d/log"
  grep -q 'filter: Corvexa Stream Count$' "$d/log"
  ffmpeg -nostdin -v error -y -i "$d/$file" -frames:v 1 "$d/ref.png"
  psnr=$(ffmpeg -nostdin -v info -i "$d/shown.png" -i "$d/ref.png" -lavfi psnr -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')
  echo "$name: PSNR $psnr dB"
  case "$psnr" in inf) ;; *) awk -v p="$psnr" 'BEGIN { exit !(p >= 40) }' ;; esac
done
