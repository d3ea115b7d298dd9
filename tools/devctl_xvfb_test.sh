#!/usr/bin/env bash
# devctl preview as a person sees it on a virtual X display: after a scan of the DVB-T card, the
# preview of program 1 shows its picture in the player's video window; the screenshot's window area
# is one of the program's frames (ffmpeg's PSNR against every frame of the multiplex).
# DEVCTL_SHOT=path keeps the screenshot.
#   tools/devctl_xvfb_test.sh DEVCTL SAMPLES
set -euo pipefail
tool="$1" samples="$2"
command -v Xvfb > /dev/null && command -v import > /dev/null && command -v ffmpeg > /dev/null || {
  echo "Xvfb, ImageMagick or ffmpeg missing: skipped"; exit 0; }
[ -f "$samples/virtual_tuners.xml" ] || { echo "no sample multiplexes in $samples: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=800x600
export CORVEXA_VIRTUAL_TUNERS="$samples/virtual_tuners.xml"
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS DEVCTL_LOG
CORVEXA_HEADLESS=1 "$tool" scan 0 > /dev/null
"$(dirname "$0")/with-xvfb" -s "-screen 0 800x600x24" bash -c '
  "$0" preview 0 --program 1 --seconds 20 > "$2.log" 2>&1 & shown=$!
  # Wait until the window shows a picture (the test pattern is not black in its middle).
  for i in $(seq 100); do
    sleep 0.2
    import -window root "$1" 2>/dev/null || continue
    [ "$(convert "$1" -format "%[fx:(p{360,100}.r+p{360,100}.g+p{360,100}.b)>0.3]" info:)" = 1 ] && break
  done
  sleep 0.5; import -window root "$1"
  kill $shown 2>/dev/null || true' "$tool" "$scratch/shot.png" "$scratch/devctl" || true
[ -n "${DEVCTL_SHOT:-}" ] && cp "$scratch/shot.png" "$DEVCTL_SHOT"
grep -q "in a window" "$scratch/devctl.log" || { cat "$scratch/devctl.log"; echo "no preview window"; exit 1; }
# The video window's area (720x576 at the top left) against every picture of program 1.
convert "$scratch/shot.png" -crop 720x576+0+0 +repage "$scratch/window.png"
ffmpeg -v error -i "$samples/dvbt-474000.ts" -loop 1 -i "$scratch/window.png" \
  -filter_complex "[0:p:1:v][1:v]psnr=stats_file=$scratch/psnr.txt" -shortest -f null -
best=$(sed -n 's/.*psnr_avg:\([0-9.]*\|inf\).*/\1/p' "$scratch/psnr.txt" | sed 's/inf/999/' | sort -g | tail -1)
echo "best PSNR against program 1's pictures: $best dB"
awk -v b="$best" 'BEGIN { exit !(b > 30) }' || { echo "the window does not show program 1"; exit 1; }
# Outside the window the screen stays black.
read -r r g b <<< "$(convert "$scratch/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" \
  -crop 1x1+780+590 info:)"
[ "$r$g$b" = 000 ] || { echo "outside the window: $r $g $b"; exit 1; }
echo "devctl preview shows program 1 in its window"
