#!/usr/bin/env bash
# tsplay as a person sees it: on a virtual X display of 1024x768 (smaller than full HD, and no
# CORVEXA_SCREEN, so the screen is the display's size) the screen presenter shows tsplay's window
# with anamorphic 16:9 colour bars (720x576, sample aspect 64:45) fitted to the screen at 16:9:
# the full width, black above and below. SIGTERM then ends tsplay as its own Close does.
#   tools/tsplay_xvfb_test.sh TSPLAY
set -euo pipefail
tool="$1"
command -v Xvfb > /dev/null && command -v import > /dev/null && command -v ffmpeg > /dev/null || {
  echo "Xvfb, ImageMagick or ffmpeg missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
unset CORVEXA_SCREEN CORVEXA_HEADLESS
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=720x576:rate=25 -vf setsar=64/45 -t 60 -c:v mpeg2video \
  -q:v 2 -aspect 16:9 -f mpegts "$scratch/bars.ts"
"$(dirname "$0")/with-xvfb" -s "-screen 0 1024x768x24" bash -c '
  "$0" "$1" 2> "$3.log" & shown=$!
  # Wait until the picture is up (the screen is no longer all black; a minute at most, for a
  # loaded machine), then take the picture.
  for i in $(seq 300); do
    sleep 0.2
    import -window root "$2" 2>/dev/null || continue
    [ "$(convert "$2" -format "%[fx:mean>0.01]" info:)" = 1 ] && break
  done
  sleep 0.5; import -window root "$2"
  # A signal ends the program, not only its screen (bounded: a hang is a failure, not a wait).
  kill -TERM $shown
  for i in $(seq 50); do kill -0 $shown 2>/dev/null || break; sleep 0.2; done
  if kill -0 $shown 2>/dev/null; then kill -KILL $shown; echo hung > "$3"; exit 0; fi
  wait $shown && echo 0 > "$3" || echo $? > "$3"' "$tool" "$scratch/bars.ts" "$scratch/shot.png" \
  "$scratch/ended" > /dev/null 2>&1 || true
pixel() { convert "$scratch/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
# 16:9 across 1024 pixels is 576 high, from row 96: the first bar is light grey, the seventh
# blue, and the rows above and below the picture are black (at 5:4 the picture would fill them).
read -r r g b <<< "$(pixel 20 200)"
[ "$r" -gt 150 ] && [ "$g" -gt 150 ] && [ "$b" -gt 150 ] || { echo "first bar is $r $g $b"; exit 1; }
read -r r g b <<< "$(pixel 1000 200)"
[ "$b" -gt 150 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ] || { echo "last bar is $r $g $b"; exit 1; }
for at in "500 40" "20 80" "500 730" "1000 690"; do
  read -r r g b <<< "$(pixel $at)"
  [ "$r$g$b" = 000 ] || { echo "outside the picture at $at: $r $g $b"; exit 1; }
done
read -r r g b <<< "$(pixel 20 110)"
[ "$r" -gt 150 ] || { echo "the picture does not start at row 96: $r $g $b at 20 110"; exit 1; }
ended=$(cat "$scratch/ended" 2>/dev/null || echo missing)
[ "$ended" = 0 ] || { echo "after SIGTERM tsplay ended with: $ended"; cat "$scratch/ended.log" 2>/dev/null; exit 1; }
grep -q "pictures shown" "$scratch/ended.log" || { echo "tsplay did not finish playing"; exit 1; }
echo "tsplay's window shows the bars at 16:9 on the display's screen, and SIGTERM ends it"
