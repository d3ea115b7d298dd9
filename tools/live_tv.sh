#!/usr/bin/env bash
# Live TV from the virtual tuner until the player program exists: plays the first service of
# the first virtual card (DVB-T) in a window with its sound through tsplay, or, with no display,
# writes one decoded frame to a PNG in the current folder.
#   tools/live_tv.sh BUILD_DIR [tsplay arguments: another card, channel or file]
set -euo pipefail
build=$1
shift
tsplay=$build/tools/tsplay
if [ ! -x "$tsplay" ]; then
  echo "live_tv: $tsplay is not built" >&2
  exit 1
fi
args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  args=(--card 0 --channel 0)
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  frame=$PWD/corvexa-frame.png
  echo "No display (DISPLAY is unset): writing one decoded frame of ${args[*]} to $frame instead of a window."
  exec "$tsplay" "${args[@]}" --png "$frame"
fi
exec "$tsplay" "${args[@]}"
