#!/bin/sh
# dtvctl on multiplexes made at test time, headless: going from an MPEG-2/MP2 service to an
# H.264/AAC one of the same multiplex and back keeps picture and sound going; teletext page 100
# shows in the picture window; the DVB subtitles (deu, eng) are listed from the PMT and the
# English one shows over the picture; on an ATSC service with A/53 captions, automatic captions
# take DTVCC service 1 when the PMT announces it, else line-21 channel 1; two more services of a
# multiplex decode in sub-program chains of their own, each giving its own picture. The
# multiplexes carry a NIT (ATSC: an MGT and VCT), as the scan tune reads it, and last past the scan
# and the switches.
# Usage: dtvctl_features_test.sh DTVCTL [PART...]: the parts switch, teletext, subtitles, captions
# and subprograms (all when none is named), each making only its own multiplexes, so CTest runs them
# side by side.
set -e
dtvctl="$1"
shift
parts="${*:-switch teletext subtitles captions subprograms}"
tools=$(dirname "$0")
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
export CORVEXA_HOME="$d" HOME="$d" XDG_RUNTIME_DIR="$d" CORVEXA_HEADLESS=1
# card NAME ID STANDARD KHZ FILE: the card's line in the catalogue.
card() {
  bandwidth=""
  [ "$3" = ATSC ] || bandwidth=' Bandwidth="8"'
  echo "<Card Name=\"$1\" CardId=\"$2\" Standards=\"$3\" Inputs=\"Antenna\"><Mux Standard=\"$3\" \
Frequency=\"$4\"$bandwidth File=\"$d/$5\"/></Card>" >> "$d/cards"
}
av="-f lavfi -i smptebars=size=720x576:rate=25:duration=16 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=16"
make_switch() {
  ffmpeg -nostdin -v error -y $av -map 0:v -map 1:a -map 0:v -map 1:a -c:v:0 mpeg2video -c:v:1 libx264 \
    -preset ultrafast -g 12 -b:v 1500k -c:a:0 mp2 -c:a:1 aac -b:a 128k -ac 2 \
    -program program_num=1:title=One:st=0:st=1 -program program_num=2:title=Two:st=2:st=3 \
    -f mpegts -mpegts_flags nit -muxrate 5000000 -mpegts_start_pid 0x200 "$d/two.ts"
  card "T Two" 901 DVB-T 474000 two.ts
}
make_teletext() {
  python3 "$tools/make_teletext.py" "$d/ttx.ts" --page 0x100 --row "CORVEXA TELETEXT" --row "PAGE ONE HUNDRED" --repeat 40
  # The teletext pages come only at the start of the multiplex, which plays in a loop: a short loop
  # brings them back within the run (a long one passes them during the scan tune, before the
  # teletext filter is connected).
  short="-f lavfi -i smptebars=size=720x576:rate=25:duration=4 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4"
  ffmpeg -nostdin -v error -y $short -i "$d/ttx.ts" -map 0:v -map 1:a -map 2:s -c:v mpeg2video -b:v 1500k -c:a mp2 \
    -c:s copy -f mpegts -mpegts_flags nit -muxrate 3000000 -mpegts_start_pid 0x200 "$d/text.ts"
  card "T Text" 902 DVB-T 482000 text.ts
}
make_subtitles() {
  # The subtitles stay up for most of each 8-second pass, so a loaded machine still sees them; the
  # box is sent again 2 and 3 s into the pass (apart from the clears: a set sharing a clear's time is
  # not read whole), as the first one goes by during the scan tune.
  deu=100,100,200,60,0x51F05A eng=100,440,520,80,0xEB8080
  python3 "$tools/make_dvb_subtitles.py" "$d/deu.ts" --show 0,1.9,$deu --show 2,2.9,$deu --show 3,7,$deu --page 1,1
  python3 "$tools/make_dvb_subtitles.py" "$d/eng.ts" --show 0,1.9,$eng --show 2,2.9,$eng --show 3,7,$eng --page 2,2
  long="-f lavfi -i smptebars=size=720x576:rate=25:duration=8 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=8"
  ffmpeg -nostdin -v error -y $long -i "$d/deu.ts" -i "$d/eng.ts" -map 0:v -map 1:a -map 2:s -map 3:s -c:v mpeg2video \
    -b:v 1500k -c:a mp2 -c:s copy -metadata:s:s:0 language=deu -metadata:s:s:1 language=eng \
    -f mpegts -mpegts_flags nit -muxrate 3000000 -mpegts_start_pid 0x200 "$d/subs.ts"
  card "T Subs" 903 DVB-T 490000 subs.ts
}
make_captions() {
  ffmpeg -nostdin -v error -y -f lavfi -i "smptebars=size=720x480:rate=30000/1001:duration=4" -c:v mpeg2video -bf 0 \
    -b:v 1500k -f mpeg2video "$d/plain.m2v"
  python3 "$tools/make_a53_captions.py" "$d/plain.m2v" "$d/cc.m2v" --text "HELLO CORVEXA" --dtvcc-service 1 \
    --dtvcc-text "DIGITAL ONE" --every 30
  ffmpeg -nostdin -v error -y -fflags +genpts -r 30000/1001 -i "$d/cc.m2v" -f lavfi -i sine=frequency=440:duration=4 \
    -c:v copy -c:a ac3 -f mpegts -mpegts_flags nit -muxrate 3000000 -mpegts_start_pid 0x200 "$d/atsc-raw.ts"
  # ATSC's MGT and VCT, which the scan tune waits for.
  python3 "$tools/add_psip.py" "$d/atsc-raw.ts" "$d/atsc.ts"
  python3 "$tools/announce_captions.py" "$d/atsc.ts" "$d/atsc708.ts" --digital 1
  card "ATSC CC" 502 ATSC 569029 atsc.ts
  card "ATSC 708" 503 ATSC 575000 atsc708.ts
}
make_subprograms() {
  ffmpeg -nostdin -v error -y $av -f lavfi -i testsrc=size=720x576:rate=25:duration=16 \
    -map 0:v -map 1:a -map 2:v -map 1:a -map 2:v -map 1:a -c:v mpeg2video -b:v 1200k -c:a mp2 \
    -program program_num=1:st=0:st=1 -program program_num=2:st=2:st=3 -program program_num=3:st=4:st=5 \
    -f mpegts -mpegts_flags nit -muxrate 6000000 -mpegts_start_pid 0x200 "$d/three.ts"
  card "T Three" 904 DVB-T 498000 three.ts
}
for part in $parts; do "make_$part"; done
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<VirtualTuners Paced="1">'
  cat "$d/cards"
  echo '</VirtualTuners>'
} > "$d/virtual_tuners.xml"
export CORVEXA_VIRTUAL_TUNERS="$d/virtual_tuners.xml"
run() { "$dtvctl" "$@" > "$d/log" 2>&1 || { cat "$d/log"; exit 1; }; grep -v 'filter:\|link:\|frame dimensions\|h264 @' "$d/log"; }
# Gray level of a 10x10 block of a picture (x, y).
gray() { ffmpeg -nostdin -v error -i "$1" -vf "crop=10:10:$2:$3,scale=1:1" -f rawvideo -pix_fmt gray - | od -An -tu1 | tr -d ' '; }

check_switch() {
  run --card "T Two" --program 1 --seconds 3 --switch 2
  grep -q 'switch to program 2 (H.264, AAC): 0x00000000' "$d/log"
  grep -q 'switch to program 1 (MPEG-2, MPEG audio): 0x00000000' "$d/log"
  grep -q 'link: Corvexa H.264/AVC Decoder -> VMR Renderer 9' "$d/log"
}
check_teletext() {
  # The page comes at the start of each 4-second pass; on a loaded machine the screenshot can come
  # before the page is drawn, so it is taken again.
  for attempt in 1 2 3; do
    run --card "T Text" --seconds 6 --services 2 --teletext 100 --screen "$d/text.png"
    grep -q 'teletext text: *100.00 CORVEXA 100' "$d/log"
    # The page's background covers the bars: black where the grey bar was.
    [ "$(gray "$d/text.png" 50 200)" -lt 30 ] && break
    [ $attempt -lt 3 ] || { echo "no teletext page on the screen"; exit 1; }
  done
}
check_subtitles() {
  # The screenshot is taken at a moment of the looping pass that depends on the machine's load;
  # between the boxes there are short clears, so a shot that lands in one is taken again, a second
  # later into the pass each time (a loaded machine can land each shot at the same moment).
  for attempt in 1 2 3; do
    run --card "T Subs" --seconds $((attempt + 2)) --services 4 --subtitle 1 --screen "$d/subs.png"
    grep -q 'subtitle 0: deu' "$d/log"
    grep -q 'subtitle 1: eng' "$d/log"
    # The English box is white over the dark bottom bars; the German one is not shown.
    [ "$(gray "$d/subs.png" 150 120)" -lt 230 ]
    [ "$(gray "$d/subs.png" 400 470)" -gt 200 ] && break
    [ $attempt -lt 3 ] || { echo "no English subtitle box on the screen"; exit 1; }
  done
}
check_captions() {
  # Captions are on before the first picture; the caption comes in the first pictures of each pass.
  run --card "ATSC CC" --seconds 3 --services 1 --screen "$d/cc.png"
  grep -q 'caption text: HELLO CORVEXA$' "$d/log"
  run --card "ATSC 708" --seconds 3 --services 1 --screen "$d/cc708.png"
  grep -q 'caption text: DIGITAL ONE$' "$d/log"
}
check_subprograms() {
  run --card "T Three" --program 1 --seconds 3 --subprograms 2 --png "$d/main.png"
  grep -q 'sub-program 0: program 2 (video PID 514, audio PID 515): 0x00000000' "$d/log"
  grep -q 'sub-program 1: program 3 (video PID 516, audio PID 517): 0x00000000' "$d/log"
  grep -q 'sub-program 1: muted 1, 1 audio track(s), picture .*: 0x00000000' "$d/log"
  # The chains show their own program (the test picture), not the main one's bars.
  ffmpeg -nostdin -v error -y -i "$d/main.png.1.bmp" "$d/sub1.png"
  [ "$(gray "$d/sub1.png" 5 5)" -lt 40 ]
  [ "$(gray "$d/main.png" 5 5)" -gt 150 ]
}
for part in $parts; do "check_$part"; done
echo "dtvctl features shown: $parts"
