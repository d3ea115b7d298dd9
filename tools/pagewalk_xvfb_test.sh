#!/usr/bin/env bash
# pagewalk as a person sees it: on a virtual X display the walk shows in the presenter's window
# and stays up; a screenshot shows the settings page's bars and its menu buttons.
#   tools/pagewalk_xvfb_test.sh PAGEWALK APP_FOLDER
set -euo pipefail
tool="$1"
app="$2"
command -v Xvfb > /dev/null && command -v import > /dev/null || { echo "Xvfb or ImageMagick missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=800x640
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/out"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS
printf 'activate 32\n' > "$scratch/walk"
"$(dirname "$0")/with-xvfb" -s "-screen 0 800x640x24" bash -c '
  "$0" --app "$1" --size 800x640 "$2" "$3" > "$3/lines" 2>&1 & shown=$!
  for i in $(seq 150); do
    sleep 0.2
    grep -q "^misses" "$3/lines" 2>/dev/null && break
  done
  sleep 1; import -window root "$4"
  kill $shown 2>/dev/null || true' "$tool" "$app" "$scratch/walk" "$scratch/out" "$scratch/shot.png" > /dev/null 2>&1 || true
[ -f "$scratch/shot.png" ] || { echo "no screenshot"; cat "$scratch/out/lines" 2>/dev/null; exit 1; }
pixel() { convert "$scratch/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
# The top bar's dark blue at the top left, a light menu button face at (400, 200).
read -r r g b <<< "$(pixel 3 2)"
[ "$r" -lt 20 ] && [ "$b" -gt "$r" ] || { echo "top bar shows $r $g $b"; exit 1; }
read -r r g b <<< "$(pixel 300 175)"
[ "$r" -gt 180 ] && [ "$g" -gt 180 ] || { echo "menu button shows $r $g $b"; exit 1; }
