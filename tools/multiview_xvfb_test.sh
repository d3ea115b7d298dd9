#!/usr/bin/env bash
# multiview as a person sees it: on a virtual X display the screen presenter shows one window with
# program 1 (red, on the VMR-9) on the left and program 2 (a moving test pattern, on the EVR) on
# the right, both from one ffmpeg-made multiplex of three programs. MULTIVIEW_SHOT=path keeps the
# screenshot.
#   tools/multiview_xvfb_test.sh MULTIVIEW
set -euo pipefail
tool="$1"
command -v Xvfb > /dev/null && command -v import > /dev/null && command -v ffmpeg > /dev/null || {
  echo "Xvfb, ImageMagick or ffmpeg missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=800x600
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS
ffmpeg -nostdin -v error -y -f lavfi -i color=red:size=320x240:rate=25 -f lavfi -i testsrc=size=320x240:rate=25 \
  -f lavfi -i color=blue:size=320x240:rate=25 -f lavfi -i sine=f=440:r=48000 -f lavfi -i sine=f=660:r=48000 \
  -f lavfi -i sine=f=880:r=48000 -t 20 -map 0:v -map 3:a -map 1:v -map 4:a -map 2:v -map 5:a \
  -c:v mpeg2video -q:v 4 -c:v:2 libx264 -preset ultrafast -pix_fmt yuv420p -c:a mp2 -b:a 128k \
  -streamid 0:0x100 -streamid 1:0x101 -streamid 2:0x200 -streamid 3:0x201 -streamid 4:0x300 -streamid 5:0x301 \
  -program program_num=1:title=Red:st=0:st=1 -program program_num=2:title=Pattern:st=2:st=3 \
  -program program_num=3:title=Blue:st=4:st=5 -f mpegts "$scratch/three.ts"
"$(dirname "$0")/with-xvfb" -s "-screen 0 800x600x24" bash -c '
  "$0" "$1" 100:101 200:201 --seconds 20 & shown=$!
  # Wait until both pictures are up (red on the left, something not black on the right).
  for i in $(seq 100); do
    sleep 0.2
    import -window root "$2" 2>/dev/null || continue
    [ "$(convert "$2" -format "%[fx:p{160,120}.r>0.7 && p{160,120}.b<0.3 && (p{480,20}.r+p{480,20}.g+p{480,20}.b)>0.3]" info:)" = 1 ] && break
  done
  sleep 0.5; import -window root "$2"
  kill $shown 2>/dev/null || true' "$tool" "$scratch/three.ts" "$scratch/shot.png" > /dev/null 2>&1 || true
[ -n "${MULTIVIEW_SHOT:-}" ] && cp "$scratch/shot.png" "$MULTIVIEW_SHOT"
pixel() { convert "$scratch/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
read -r r g b <<< "$(pixel 160 120)"
[ "$r" -gt 180 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] || { echo "program 1 shows $r $g $b"; exit 1; }
# The test pattern's colour bars: more than one colour across the right half.
colours=$(convert "$scratch/shot.png" -crop 320x120+320+0 -unique-colors -format "%w" info:)
[ "$colours" -gt 5 ] || { echo "program 2 shows $colours colours"; exit 1; }
read -r r g b <<< "$(pixel 700 400)"
[ "$r$g$b" = 000 ] || { echo "outside the window: $r $g $b"; exit 1; }
echo "multiview shows both programs"
