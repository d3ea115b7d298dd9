#!/usr/bin/env bash
# The player as a person sees it on a virtual X display: once the main menu shows, a pointer move
# brings the title and function bars, which are gone again some seconds later; a key sent to the
# remote-control service changes the menu's focus, and the remote's key 1 closes the player. The
# first-run question is answered "No" with the remote first, as a person would.
#   bars_remote_xvfb_test.sh PLAYER WITH_XVFB X_POINTER REMOTE_SEND_KEY
set -euo pipefail
player="$1" with_xvfb="$2" pointer="$3" send_key="$4"
command -v Xvfb > /dev/null && command -v import > /dev/null || { echo "Xvfb or ImageMagick missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/shots"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS CORVEXA_SCREEN
"$with_xvfb" -s "-screen 0 1920x1080x24" bash -c '
  player=$0 out=$1 pointer=$2 send_key=$3
  shot() { import -window root "$out/$1.png" 2>/dev/null; }
  "$player" > "$out/player.txt" 2>&1 & shown=$!
  # The main menu: its blue at 340,200.
  SECONDS=0
  while [ "$SECONDS" -lt 40 ]; do
    sleep 0.15
    shot menu || continue
    b=$(convert "$out/menu.png" -format "%[fx:int(255*b)] %[fx:int(255*r)]" -crop 1x1+340+200 +repage info: 2>/dev/null || echo "0 0")
    read -r blue red <<< "$b"
    [ "${blue:-0}" -gt 150 ] && [ "${red:-255}" -lt 80 ] && break
  done
  # A fresh machine asks whether to run the set-up wizard (its "No" button white at 1200,760):
  # answered Right, OK with the remote, and gone before the bars are tried.
  SECONDS=0 asked=0
  while [ "$SECONDS" -lt 60 ]; do
    sleep 0.2
    shot box || continue
    no=$(convert "$out/box.png" -format "%[fx:int(255*g)]" -crop 1x1+1200+760 +repage info: 2>/dev/null || echo 0)
    [ "${no:-0}" -gt 230 ] && { asked=1; break; }
  done
  [ "$asked" -eq 0 ] || { touch "$out/asked"; "$send_key" 17 > /dev/null 2>&1 || true; sleep 0.3; "$send_key" 42 > /dev/null 2>&1 || true; }
  SECONDS=0
  while [ "$SECONDS" -lt 10 ]; do
    sleep 0.2
    shot box || continue
    no=$(convert "$out/box.png" -format "%[fx:int(255*g)]" -crop 1x1+1200+760 +repage info: 2>/dev/null || echo 255)
    [ "${no:-255}" -lt 200 ] && break
  done
  # Each step waits for what a person would see, up to a bound, so a busy machine only slows it.
  differ() { { compare -metric AE "$1" "$2" null: 2>&1 || true; } | cut -d" " -f1 | cut -d. -f1; }
  sleep 1; shot before
  "$pointer" 900 500; sleep 0.1; "$pointer" 910 505
  SECONDS=0; while [ "$SECONDS" -lt 10 ]; do sleep 0.2; shot bars || continue; [ "$(differ "$out/before.png" "$out/bars.png")" -gt 20000 ] && break; done
  SECONDS=0; while [ "$SECONDS" -lt 20 ]; do sleep 0.2; shot faded || continue; [ "$(differ "$out/before.png" "$out/faded.png")" -lt 2000 ] && break; done
  "$send_key" 17 > "$out/key17.txt" 2>&1 || true
  SECONDS=0; while [ "$SECONDS" -lt 10 ]; do sleep 0.2; shot key || continue; [ "$(differ "$out/faded.png" "$out/key.png")" -gt 5000 ] && break; done
  "$send_key" 1 > "$out/key1.txt" 2>&1 || true
  for i in $(seq 100); do kill -0 $shown 2>/dev/null || break; sleep 0.1; done
  kill -0 $shown 2>/dev/null && { echo alive > "$out/still.alive"; kill $shown; }
  wait $shown 2>/dev/null || true' "$player" "$scratch" "$pointer" "$send_key" > /dev/null 2>&1 || true
differ() { { compare -metric AE "$1" "$2" null: 2>&1 || true; } | cut -d" " -f1; }
[ -z "${CORVEXA_KEEP_SHOTS:-}" ] || cp "$scratch"/*.png "$scratch"/*.txt "$CORVEXA_KEEP_SHOTS"/
[ -f "$scratch/asked" ] || { echo "no first-run question seen (its No button white at 1200,760)"; cat "$scratch/player.txt"; exit 1; }
for s in before bars faded key; do [ -s "$scratch/$s.png" ] || { echo "no $s screenshot"; cat "$scratch/player.txt"; exit 1; }; done
bars=$(differ "$scratch/before.png" "$scratch/bars.png")
faded=$(differ "$scratch/before.png" "$scratch/faded.png")
key=$(differ "$scratch/faded.png" "$scratch/key.png")
echo "pixels changed: bars $bars, after the fade $faded, remote key 17 (Right) $key"
[ "${bars%.*}" -gt 20000 ] || { echo "the pointer move brought no bars"; exit 1; }
[ "${faded%.*}" -lt 2000 ] || { echo "the bars did not go"; exit 1; }
[ "${key%.*}" -gt 5000 ] || { echo "remote key 17 (Right) did not move the menu (the clock alone changes some 200 pixels)"; cat "$scratch/key17.txt"; exit 1; }
[ ! -f "$scratch/still.alive" ] || { echo "remote key 1 did not close the player"; cat "$scratch/key1.txt"; exit 1; }
mkdir -p "${CORVEXA_SHOTS:-/tmp}" && cp "$scratch/bars.png" "${CORVEXA_SHOTS:-/tmp}/corvexa-bars.png"
echo "bars came and went; the remote moved the menu and closed the player"
