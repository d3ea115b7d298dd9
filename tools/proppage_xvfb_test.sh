#!/usr/bin/env bash
# The presenter on Xvfb shows what the headless screen holds: a screenshot of the push-source
# frame on a virtual X display equals the headless composition pixel for pixel.
set -euo pipefail
tool="$1"; regsvr="$2"; module="$3"
command -v Xvfb > /dev/null && command -v import > /dev/null && command -v compare > /dev/null || {
  echo "Xvfb or ImageMagick missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=1024x768
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$regsvr" "$module" > /dev/null
clsid='{906BCDA1-2490-4A91-96BA-950ED4616D2A}'
CORVEXA_HEADLESS=1 "$tool" --screen "$clsid" "$scratch/headless.png" > /dev/null
unset CORVEXA_HEADLESS
"$(dirname "$0")/with-xvfb" -s "-screen 0 1024x768x24" bash -c '
  "$0" "$1" & shown=$!
  # Wait until the frame is up (the screen is no longer all black), then take the picture.
  for i in $(seq 100); do
    sleep 0.2
    import -window root "$2" 2>/dev/null || continue
    [ "$(convert "$2" -format "%[fx:mean>0]" info:)" = 1 ] && break
  done
  sleep 0.5; import -window root "$2"
  kill $shown 2>/dev/null || true' "$tool" "$clsid" "$scratch/xvfb.png" > /dev/null 2>&1
differing=$(compare -metric AE "$scratch/headless.png" "$scratch/xvfb.png" null: 2>&1 || true)
[ "$differing" = 0 ] || { echo "screenshot differs from the headless screen in $differing pixels"; exit 1; }
echo "screenshot equals the headless screen"
