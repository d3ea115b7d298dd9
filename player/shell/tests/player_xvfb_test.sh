#!/usr/bin/env bash
# The player as a person sees it on a display: the start-up animation centred on a black screen,
# then the main menu, by screenshots of a virtual X display; a second start while it runs ends
# at once (the first raised), and the status server logs both. A fresh machine asks whether to
# run the set-up wizard over the menu: answered "No" with the remote, as a person would.
#   player_xvfb_test.sh PLAYER WITH_XVFB REMOTE_SEND_KEY
set -euo pipefail
player="$1"
with_xvfb="$2"
send_key="$3"
command -v Xvfb > /dev/null && command -v convert > /dev/null && command -v ffmpeg > /dev/null ||
  { echo "Xvfb, ImageMagick or ffmpeg missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/shots"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS CORVEXA_SCREEN
"$with_xvfb" -s "-screen 0 1280x720x24" bash -c '
  # One grabber films the screen from before the start, ten frames a second: a shot taken now
  # and then could fall on either side of the short animation on a busy machine.
  ffmpeg -nostdin -loglevel error -f x11grab -framerate 10 -video_size 1280x720 -i "$DISPLAY" -frames:v 600 \
    "$1/shots/%04d.png" & grab=$!
  sleep 0.3
  "$0" > "$1/player.txt" 2>&1 & shown=$!
  # Until the main menu shows (its blue at 340,200) in the newest whole frame, at most 60 s (a
  # sanitizer build starts slowly on a loaded machine); the wizard question ($2 sends remote
  # keys; its "No" button white at 800,508) is answered Right, OK.
  answered=0
  SECONDS=0
  while [ "$SECONDS" -lt 60 ]; do
    sleep 0.2
    last=$(ls "$1/shots" | tail -n 2 | head -n 1)
    [ -n "$last" ] || continue
    b=$(convert "$1/shots/$last" -format "%[fx:int(255*p{340,200}.b)] %[fx:int(255*p{340,200}.r)] %[fx:int(255*p{800,508}.g)]" info: 2>/dev/null || echo "0 0 0")
    read -r blue red no <<< "$b"
    [ "${blue:-0}" -gt 150 ] && [ "${red:-255}" -lt 80 ] && break
    if [ "$answered" -eq 0 ] && [ "${no:-0}" -gt 230 ]; then
      "$2" 17 > /dev/null 2>&1; sleep 0.3; "$2" 42 > /dev/null 2>&1; answered=1
    fi
  done
  kill $grab 2>/dev/null || true
  wait $grab 2>/dev/null || true
  "$0" /mytv > "$1/second.txt" 2>&1; echo "$?" > "$1/second.status"
  kill -0 $shown 2>/dev/null && echo alive > "$1/first.alive"
  kill $shown 2>/dev/null || true
  wait $shown 2>/dev/null || true' "$player" "$scratch" "$send_key" > /dev/null 2>&1 || true
pixel() { convert "$1" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$2+$3" +repage info:; }
splash=0 menu=0
for shot in "$scratch"/shots/*.png; do
  [ -s "$shot" ] || continue
  read -r cr cg cb <<< "$(pixel "$shot" 5 5)"
  read -r mr mg mb <<< "$(pixel "$shot" 340 200)"
  # The animation: its dark frame in the middle, the screen around it black.
  if [ "$menu" -eq 0 ] && [ "$cr$cg$cb" = "000" ] && [ "$mb" -gt 10 ] && [ "$mb" -lt 90 ]; then splash=1; fi
  # The main menu: the page's blue over the whole window, after the animation.
  if [ "$splash" -eq 1 ] && [ "$mb" -gt 150 ] && [ "$mr" -lt 80 ]; then menu=1; fi
done
[ "$splash" -eq 1 ] || { echo "no start-up animation seen"; cat "$scratch/player.txt"; exit 1; }
[ "$menu" -eq 1 ] || { echo "no main menu after the animation"; cat "$scratch/player.txt"; exit 1; }
[ "$(cat "$scratch/second.status" 2>/dev/null)" = 0 ] || { echo "the second start did not end with 0"; cat "$scratch/second.txt"; exit 1; }
[ -f "$scratch/first.alive" ] || { echo "the first player did not outlive the second start"; exit 1; }
starts=$(grep -c " start$" "$CORVEXA_HOME/status_server.log" || true)
ends=$(grep -c " end$" "$CORVEXA_HOME/status_server.log" || true)
# The second start ends before it would say "start", yet still says "end".
[ "$starts" = 1 ] && [ "$ends" = 2 ] || { echo "status server saw $starts starts and $ends ends"; exit 1; }
echo "animation, then the main menu; a second start raised the first and ended"
