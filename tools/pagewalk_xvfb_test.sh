#!/usr/bin/env bash
# pagewalk as a person sees it: on a virtual X display the walk shows in the presenter's window
# and with --stay stays up; a screenshot shows the settings page's bars and its menu buttons.
# SIGTERM ends the staying walk, and without --stay the walk ends by itself after its last step.
#   tools/pagewalk_xvfb_test.sh PAGEWALK APP_FOLDER
set -euo pipefail
tool="$1"
app="$2"
command -v Xvfb > /dev/null && command -v import > /dev/null || { echo "Xvfb or ImageMagick missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=800x640
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/out" "$scratch/out/once"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS
printf 'activate 32\n' > "$scratch/walk"
"$(dirname "$0")/with-xvfb" -s "-screen 0 800x640x24" bash -c '
  # Waits up to $2 s for the background process $1 to end and writes its status (or "running",
  # then kills it) to $3.
  ended() {
    for i in $(seq $(($2 * 10))); do
      if ! kill -0 $1 2>/dev/null; then
        s=0; wait $1 || s=$?; echo $s > "$3"; return
      fi
      sleep 0.1
    done
    echo running > "$3"; kill -KILL $1 2>/dev/null || true
  }
  "$0" --app "$1" --size 800x640 --stay "$2" "$3" > "$3/lines" 2>&1 & shown=$!
  for i in $(seq 150); do
    sleep 0.2
    grep -q "^misses" "$3/lines" 2>/dev/null && break
  done
  sleep 1; import -window root "$4"
  kill -TERM $shown 2>/dev/null || true
  ended $shown 30 "$3/stay-status"
  "$0" --app "$1" --size 800x640 "$2" "$3/once" > "$3/once-lines" 2>&1 & once=$!
  ended $once 60 "$3/once-status"' "$tool" "$app" "$scratch/walk" "$scratch/out" "$scratch/shot.png" > /dev/null 2>&1 || true
[ -f "$scratch/shot.png" ] || { echo "no screenshot"; cat "$scratch/out/lines" 2>/dev/null; exit 1; }
pixel() { convert "$scratch/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
# The top bar's dark blue at the top left, a light menu button face at (400, 200).
read -r r g b <<< "$(pixel 3 2)"
[ "$r" -lt 20 ] && [ "$b" -gt "$r" ] || { echo "top bar shows $r $g $b"; exit 1; }
read -r r g b <<< "$(pixel 300 175)"
[ "$r" -gt 180 ] && [ "$g" -gt 180 ] || { echo "menu button shows $r $g $b"; exit 1; }
# SIGTERM ended the staying walk with its status; the walk without --stay ended by itself.
[ "$(cat "$scratch/out/stay-status" 2>/dev/null)" = 143 ] || {
  echo "the staying walk after SIGTERM: $(cat "$scratch/out/stay-status" 2>/dev/null)"; cat "$scratch/out/lines"; exit 1; }
[ "$(cat "$scratch/out/once-status" 2>/dev/null)" = 0 ] || {
  echo "the walk without --stay: $(cat "$scratch/out/once-status" 2>/dev/null)"; cat "$scratch/out/once-lines"; exit 1; }
