#!/usr/bin/env bash
# proppage against the three filter modules: each registered module's frame is pictured into a
# PNG of a sensible size, headless, in a scratch home.
set -euo pipefail
tool="$1"; regsvr="$2"; shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_HEADLESS=1
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
for module in "$@"; do "$regsvr" "$module" > /dev/null; done
for clsid in '{F91970C3-B5DF-4728-B762-B53242E77AF6}' '{E4235CF8-4E8E-497B-91D6-06847901502B}' \
             '{906BCDA1-2490-4A91-96BA-950ED4616D2A}'; do
  out="$scratch/page.png"
  rm -f "$out"
  "$tool" "$clsid" "$out" > /dev/null
  # A PNG signature and a frame larger than its buttons.
  [ "$(head -c 8 "$out" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$clsid: no PNG"; exit 1; }
  width=$((16#$(dd if="$out" bs=1 skip=16 count=4 2>/dev/null | od -An -tx1 | tr -d ' \n')))
  [ "$width" -gt 300 ] || { echo "$clsid: frame only $width pixels wide"; exit 1; }
done
echo "three frames pictured"
