#!/usr/bin/env bash
# tsplay as a person sees it: on a virtual X display the screen presenter shows tsplay's
# top-level window with the picture the renderer drew into it (colour bars at the top left).
#   tools/tsplay_xvfb_test.sh TSPLAY
set -euo pipefail
tool="$1"
command -v Xvfb > /dev/null && command -v import > /dev/null && command -v ffmpeg > /dev/null || {
  echo "Xvfb, ImageMagick or ffmpeg missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=1024x768
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS
ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=320x240:rate=25 -t 20 -c:v mpeg2video -q:v 2 -f mpegts "$scratch/bars.ts"
"$(dirname "$0")/with-xvfb" -s "-screen 0 1024x768x24" bash -c '
  "$0" "$1" & shown=$!
  # Wait until the picture is up (the screen is no longer all black), then take the picture.
  for i in $(seq 100); do
    sleep 0.2
    import -window root "$2" 2>/dev/null || continue
    [ "$(convert "$2" -format "%[fx:mean>0.01]" info:)" = 1 ] && break
  done
  sleep 0.5; import -window root "$2"
  kill $shown 2>/dev/null || true' "$tool" "$scratch/bars.ts" "$scratch/shot.png" > /dev/null 2>&1 || true
pixel() { convert "$scratch/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
# The first bar is light grey, the seventh blue; right of and below the window the screen is black.
read -r r g b <<< "$(pixel 20 60)"
[ "$r" -gt 150 ] && [ "$g" -gt 150 ] && [ "$b" -gt 150 ] || { echo "first bar is $r $g $b"; exit 1; }
read -r r g b <<< "$(pixel 300 60)"
[ "$b" -gt 150 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ] || { echo "last bar is $r $g $b"; exit 1; }
read -r r g b <<< "$(pixel 600 400)"
[ "$r$g$b" = 000 ] || { echo "outside the window: $r $g $b"; exit 1; }
echo "tsplay's window shows the bars"
