#!/usr/bin/env bash
# The message box on a virtual X display: a screenshot of the presenter equals the headless
# composition pixel for pixel. BOXSHOW_SHOT=path keeps the screenshot.
#   tools/boxshow_xvfb_test.sh BOXSHOW APP_FOLDER
set -euo pipefail
tool="$1"; app="$2"
command -v Xvfb > /dev/null && command -v import > /dev/null && command -v compare > /dev/null || {
  echo "Xvfb or ImageMagick missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=1024x768
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
CORVEXA_HEADLESS=1 "$tool" --app "$app" "$scratch/headless.png" > /dev/null
unset CORVEXA_HEADLESS
"$(dirname "$0")/with-xvfb" -s "-screen 0 1024x768x24" bash -c '
  "$0" --app "$1" & shown=$!
  # Wait until the box is up (the face of its No button is up), then shoot.
  for i in $(seq 100); do
    sleep 0.2
    import -window root "$2" 2>/dev/null || continue
    [ "$(convert "$2" -format "%[fx:p{440,541}.r+p{440,541}.g+p{440,541}.b > 2.0]" info:)" = 1 ] && break
  done
  sleep 0.5; import -window root "$2"
  kill $shown 2>/dev/null || true' "$tool" "$app" "$scratch/xvfb.png" > /dev/null 2>&1
[ -n "${BOXSHOW_SHOT:-}" ] && cp "$scratch/xvfb.png" "$BOXSHOW_SHOT"
differing=$(compare -metric AE "$scratch/headless.png" "$scratch/xvfb.png" null: 2>&1 || true)
[ "$differing" = 0 ] || { echo "screenshot differs from the headless screen in $differing pixels"; exit 1; }
echo "screenshot equals the headless screen"
