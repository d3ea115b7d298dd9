#!/usr/bin/env bash
# pagewalk as a person runs it, headless: the stack and wizard lines a walk prints, and a PNG per
# step that shows the page's bars; the tool ends by itself after its last step, and a SIGTERM or
# SIGINT mid-walk ends it early with its status, without the rest of the steps.
#   tools/pagewalk_test.sh PAGEWALK APP_FOLDER
set -euo pipefail
tool="$1"
app="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=640x512
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/out"
chmod 700 "$XDG_RUNTIME_DIR"
cat > "$scratch/walk" <<'SCRIPT'
activate 32
activate 33
activate 32        # the same page again: one object at two places
back
replace 38
activate 11        # not in the table
key DOWN
wizard 95 | 92 48 | 95
next
skip
wback
wback
finish
home
SCRIPT
# Waits up to $2 s for the background process $1 to end; sets status to its status, or to
# "running" (then it is killed).
ended_within() {
  local pid=$1 limit=$2
  status=running
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      status=0; wait "$pid" || status=$?
      return
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
}
"$tool" --app "$app" --size 640x512 "$scratch/walk" "$scratch/out" > "$scratch/lines" &
ended_within $! 90
[ "$status" = 0 ] || { echo "the walk did not end by itself after its last step: $status"; cat "$scratch/lines"; exit 1; }
expect() {
  grep -F -- "$1" "$scratch/lines" > /dev/null || { echo "missing: $1"; cat "$scratch/lines"; exit 1; }
}
expect "003 activate 32        : ok | stack 1,32,33,32 | shared 1 | active 32 | wizard -"
expect "004 back: ok | stack 1,32,33 | shared 0 | active 33 | wizard -"
expect "005 replace 38: ok | stack 1,32,38 | shared 0 | active 38 | wizard -"
expect "006 activate 11        : refused | stack 1,32,38 | shared 0 | active 38 | wizard -"
expect "008 wizard 95 | 92 48 | 95: ok | stack 1,32,38 | shared 0 | active 95 | wizard 0/0"
expect "010 skip: ok | stack 1,32,38 | shared 0 | active 95 | wizard 2/0"
expect "011 wback: ok | stack 1,32,38 | shared 0 | active 92 | wizard 1/0"
expect "013 finish: ok | stack 1,32,38 | shared 0 | active 38 | wizard -"
expect "014 home: ok | stack 1 | shared 0 | active 1 | wizard -"
expect "misses 0"
[ "$(ls "$scratch/out" | wc -l)" = 15 ] || { ls "$scratch/out"; exit 1; }

# A long walk asked to end after its fifth step: it stops between steps, tidies up and leaves with
# 128 + the signal's number, well before its last step and without the closing "misses" line.
for signal in TERM INT; do
  rm -rf "$scratch/long"; mkdir -p "$scratch/long"
  for _ in $(seq 300); do printf 'activate 32\nback\n'; done > "$scratch/longwalk"
  "$tool" --app "$app" --size 640x512 "$scratch/longwalk" "$scratch/long" > "$scratch/longlines" 2> "$scratch/longerr" &
  pid=$!
  for _ in $(seq 600); do grep -q '^005 ' "$scratch/longlines" 2>/dev/null && break; sleep 0.1; done
  grep -q '^005 ' "$scratch/longlines" || { echo "the long walk did not reach step 5"; kill -KILL $pid; exit 1; }
  kill -$signal $pid
  ended_within $pid 30
  [ "$status" != running ] || { echo "SIG$signal did not end the walk within 30 s"; exit 1; }
  expected=$([ $signal = TERM ] && echo 143 || echo 130)
  [ "$status" = "$expected" ] || { echo "SIG$signal: status $status, not $expected"; cat "$scratch/longerr"; exit 1; }
  grep -q "ended by signal" "$scratch/longerr" || { echo "SIG$signal: no word of the end"; cat "$scratch/longerr"; exit 1; }
  ! grep -q '^misses' "$scratch/longlines" || { echo "SIG$signal: the walk ran to its end"; exit 1; }
  steps=$(ls "$scratch/long" | wc -l)
  [ "$steps" -lt 601 ] || { echo "SIG$signal: every step ran ($steps pictures)"; exit 1; }
done
# The top bar's dark blue at the top left of page 38.
command -v convert > /dev/null || exit 0
shot=$(ls "$scratch/out"/005-*.png)
[ "$(convert "$shot" -format '%[fx:p{3,2}.b>p{3,2}.r && p{3,2}.r<0.1]' info:)" = 1 ] || { echo "no top bar in $shot"; exit 1; }
