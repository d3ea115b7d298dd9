#!/usr/bin/env bash
# The path ./run takes without a display, checked: the PNG it writes is the first picture of the
# first virtual DVB-T service, as ffmpeg decodes it from the same multiplex.
#   tools/check_live_tv.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CORVEXA_HOME=$work/home HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$source_dir/tools/live_tv.sh" "$build" > said.txt
cat said.txt
grep -q "^No display" said.txt
[ -s corvexa-frame.png ]
ffmpeg -loglevel error -i corvexa-frame.png -f rawvideo -pix_fmt rgb24 got.rgb
ffmpeg -loglevel error -i "$build/samples/dvbt-474000.ts" -map 0:v:0 -frames:v 1 -f rawvideo -pix_fmt rgb24 want.rgb
python3 - <<'PY'
got = open("got.rgb", "rb").read()
want = open("want.rgb", "rb").read()
if len(got) != len(want):
    raise SystemExit(f"frame is {len(got)} bytes of RGB, ffmpeg's is {len(want)}")
# Both go through libswscale, maybe with other filters: a small mean difference is the same picture.
mean = sum(abs(a - b) for a, b in zip(got, want)) / len(got)
print(f"mean difference from ffmpeg's first frame: {mean:.2f}")
if mean > 4:
    raise SystemExit("the PNG is not the stream's first picture")
PY
