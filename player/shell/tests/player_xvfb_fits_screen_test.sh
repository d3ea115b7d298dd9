#!/usr/bin/env bash
# The player on a 1280x720 display run by a window manager (openbox), which puts a title bar and
# borders round the player's window: that window with its frame lies whole on the display, and
# the player's main window (its placement as saved on close) lies whole in what the window shows,
# its foot included.
#   player_xvfb_fits_screen_test.sh PLAYER WITH_XVFB REGDUMP [SCREENSHOT]
set -euo pipefail
player="$1"
with_xvfb="$2"
regdump="$3"
screenshot="${4:-}"
for tool in Xvfb openbox xwininfo xprop import python3; do
  command -v "$tool" > /dev/null || { echo "$tool missing: skipped"; exit 0; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset CORVEXA_HEADLESS CORVEXA_SCREEN
"$with_xvfb" -s "-screen 0 1280x720x24" bash -c '
  scratch=$1
  openbox > /dev/null 2>&1 & wm=$!
  # The manager is up once it names itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  "$0" > "$scratch/player.txt" 2>&1 & shown=$!
  # The player is up once its window carries the main window'"'"'s title (at most 90 s: a sanitizer
  # build starts slowly on a loaded machine), and has painted a few seconds later.
  window=
  SECONDS=0
  while [ "$SECONDS" -lt 90 ] && [ -z "$window" ]; do
    sleep 0.3
    window=$(xwininfo -root -tree 2>/dev/null | sed -n "s/^ *\(0x[0-9a-f]*\) \"Corvexa TV Player\".*/\1/p" | head -n 1)
  done
  if [ -n "$window" ]; then
    sleep 3
    xwininfo -id "$window" > "$scratch/client.txt" 2>&1 || true
    xprop -id "$window" _NET_FRAME_EXTENTS > "$scratch/extents.txt" 2>&1 || true
    import -window root "$scratch/screen.png" 2>/dev/null || true
  fi
  # Closed as a person closes it, so that it saves its placement.
  kill "$shown" 2>/dev/null || true
  for _ in $(seq 300); do kill -0 "$shown" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$shown" 2>/dev/null || true
  wait "$shown" 2>/dev/null || true
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true' "$player" "$scratch" > /dev/null 2>&1 || true
[ -s "$scratch/client.txt" ] || { echo "the player's window never showed"; cat "$scratch/player.txt"; exit 1; }
[ -n "$screenshot" ] && [ -s "$scratch/screen.png" ] && cp "$scratch/screen.png" "$screenshot"
"$regdump" HKCU 'Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\Ui' > "$scratch/ui.txt" 2>&1 || true
python3 - "$scratch" << 'EOF'
import re, sys
scratch = sys.argv[1]
client = open(scratch + '/client.txt').read()
def field(name):
    m = re.search(r'^\s*' + name + r':\s+(-?\d+)', client, re.M)
    if not m:
        sys.exit('no %s in xwininfo:\n%s' % (name, client))
    return int(m.group(1))
x, y = field('Absolute upper-left X'), field('Absolute upper-left Y')
width, height = field('Width'), field('Height')
m = re.search(r'=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)', open(scratch + '/extents.txt').read())
if not m:
    sys.exit('the window manager gave the window no frame: ' + open(scratch + '/extents.txt').read())
left, right, top, bottom = map(int, m.groups())
frame = (x - left, y - top, x + width + right, y + height + bottom)
print('window %dx%d at %d,%d; with its frame %d,%d-%d,%d on a 1280x720 display' % ((width, height, x, y) + frame))
failed = []
if frame[0] < 0 or frame[1] < 0 or frame[2] > 1280 or frame[3] > 720:
    failed.append('the window with its frame is not whole on the display (its foot at %d)' % frame[3])
# WINDOWPLACEMENT: length, flags, showCmd, the minimised and maximised points, rcNormalPosition.
ui = open(scratch + '/ui.txt').read()
m = re.search(r'"MainFrame" = REG_BINARY \(44 bytes\)\n((?:[ 0-9A-F]+\n?){3})', ui)
if not m:
    failed.append('no saved main window placement:\n' + ui)
else:
    data = bytes(int(b, 16) for b in re.findall(r'[0-9a-fA-F]{2}', m.group(1)))
    rect = [int.from_bytes(data[28 + 4 * i:32 + 4 * i], 'little', signed=True) for i in range(4)]
    print('main window %d,%d-%d,%d in the %dx%d the window shows' % (tuple(rect) + (width, height)))
    if rect[0] < 0 or rect[1] < 0 or rect[2] > width or rect[3] > height:
        failed.append('the main window is not whole in what the window shows (its foot at %d of %d)' % (rect[3], height))
    if rect[3] - rect[1] < height - 1 or rect[2] - rect[0] < width - 1:
        failed.append('the main window does not fill what the window shows')
for f in failed:
    print(f)
sys.exit(1 if failed else 0)
EOF
