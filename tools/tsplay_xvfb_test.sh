#!/usr/bin/env bash
# tsplay as a person sees it: on a virtual X display smaller than full HD (and no CORVEXA_SCREEN,
# so the screen is the display's size) the screen presenter shows tsplay's window with anamorphic
# 16:9 colour bars (720x576, sample aspect 64:45) fitted to the screen at 16:9, whole. On a 4:3
# display (1024x768) that is the full width with black above and below; on a 16:9 display
# (1280x720) the picture fills the screen edge to edge (at 5:4 it would leave black at the sides;
# a fixed full-HD screen would show only its top-left corner). Then a signal ends tsplay as its
# own Close does: SIGTERM on one display, SIGINT (Ctrl-C) on the other.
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

pixel() { convert "$scratch/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
# Each display: its size, the signal that ends tsplay, then the probes: "x y kind" where kind is
# grey (the first bar), blue (the seventh bar) or black (outside the picture).
screens=(
  "1024x768 TERM|20 200 grey|1000 200 blue|500 40 black|20 80 black|500 730 black|1000 690 black|20 110 grey"
  "1280x720 INT|20 300 grey|1260 300 blue|4 4 grey|1275 4 blue|1275 200 blue"
)
for screen in "${screens[@]}"; do
  IFS='|' read -r -a probes <<< "$screen"
  read -r size signal <<< "${probes[0]}"
  rm -f "$scratch/shot.png" "$scratch/ended" "$scratch/ended.log"
  # A job started in the background ignores SIGINT; python puts its default back before tsplay
  # starts, as a terminal's foreground program has it.
  "$(dirname "$0")/with-xvfb" -s "-screen 0 ${size}x24" bash -c '
    python3 -c "import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])" \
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
    kill -"$4" $shown
    for i in $(seq 50); do kill -0 $shown 2>/dev/null || break; sleep 0.2; done
    if kill -0 $shown 2>/dev/null; then kill -KILL $shown; echo hung > "$3"; exit 0; fi
    wait $shown && echo 0 > "$3" || echo $? > "$3"' "$tool" "$scratch/bars.ts" "$scratch/shot.png" \
    "$scratch/ended" "$signal" > /dev/null 2>&1 || true
  [ -s "$scratch/shot.png" ] || { echo "$size: no screenshot"; exit 1; }
  for probe in "${probes[@]:1}"; do
    read -r x y kind <<< "$probe"
    read -r r g b <<< "$(pixel "$x" "$y")"
    case $kind in
      grey) [ "$r" -gt 150 ] && [ "$g" -gt 150 ] && [ "$b" -gt 150 ] ;;
      blue) [ "$b" -gt 150 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ] ;;
      black) [ "$r$g$b" = 000 ] ;;
    esac || { echo "$size: at $x,$y the screen shows $r $g $b, not $kind"; exit 1; }
  done
  ended=$(cat "$scratch/ended" 2>/dev/null || echo missing)
  [ "$ended" = 0 ] || { echo "$size: after SIG$signal tsplay ended with: $ended"; cat "$scratch/ended.log" 2>/dev/null; exit 1; }
  grep -q "pictures shown" "$scratch/ended.log" || { echo "$size: tsplay did not finish playing"; exit 1; }
  echo "$size: tsplay's window shows the bars whole at 16:9 on the display's screen, and SIG$signal ends it"
done
