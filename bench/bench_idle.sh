#!/usr/bin/env bash
# The player at rest: its CPU time (utime + stime of /proc/PID/stat, every thread) over a quiet
# stretch on an X server of its own at 1920x1080, against the limit of 1 % of a core. Two scenes
# per start: the first start's main page behind the first-run question, then (Return answers
# Yes) the wizard's first page. Runs alternate between the players named (a second player, say
# an older build, is measured the same way in the same rounds); the last lines give each scene's
# min/median/max and the median's ratio to the limit.
#   bench/bench_idle.sh [--seconds S] [--rounds N] PLAYER [OTHER_PLAYER]
# PLAYER is the optimised build's corvexa-tv-player (build/release/player/shell/corvexa-tv-player).
set -euo pipefail
seconds=60 rounds=3
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,8p' "$0"; exit 2; }
players=("$@")
command -v Xvfb > /dev/null || { echo "Xvfb missing: skipped"; exit 0; }
here=$(cd "$(dirname "$0")" && pwd)
limit=1.0
results=$(mktemp)
trap 'rm -f "$results"' EXIT

# Both scenes of one start; prints "boxed PERCENT" and "wizard PERCENT" (of one core).
measure() {
  local player=$1
  "$here/../tools/with-xvfb" -s "-screen 0 1920x1080x24" bash -c '
    player=$1 seconds=$2
    "$player" > /dev/null 2>&1 & pid=$!
    ticks() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
    share() {
      local t0 s0 t1 s1
      t0=$(ticks); s0=$(date +%s.%N)
      sleep "$seconds"
      t1=$(ticks); s1=$(date +%s.%N)
      awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" \
        "BEGIN { printf \"%.3f\", 100 * t / hz / (s1 - s0) }"
    }
    sleep 10  # start-up, its animation and the first paints
    echo "boxed $(share)"
    window=$(xdotool search --onlyvisible --name "" 2> /dev/null | head -1)
    xdotool windowfocus "$window" key Return 2> /dev/null || true
    sleep 5
    echo "wizard $(share)"
    kill $pid; wait $pid 2> /dev/null || true' _ "$player" "$seconds"
}

for round in $(seq "$rounds"); do
  for index in "${!players[@]}"; do
    player=${players[$index]}
    scratch=$(mktemp -d)
    export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_SCREEN=1920x1080
    mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset CORVEXA_HEADLESS
    while read -r scene share; do
      echo "$index $scene $share" >> "$results"
      echo "round $round, player $index, $scene: $share % of a core"
    done < <(measure "$player")
    rm -rf "$scratch"
  done
done

echo
for index in "${!players[@]}"; do
  for scene in boxed wizard; do
    awk -v i="$index" -v scene="$scene" '$1 == i && $2 == scene { print $3 }' "$results" | sort -n |
      awk -v scene="$scene" -v limit="$limit" -v name="${players[$index]}" '
        { v[++n] = $1 }
        END {
          if (n == 0) exit
          m = v[int((n + 1) / 2)]
          printf "%s, %s: %.2f %% of a core (min %.2f, median %.2f, max %.2f over %d runs): %.2f x the %.0f %% limit\n",
            name, scene == "boxed" ? "main page behind the question" : "wizard page", m, v[1], m, v[n], n, m / limit, limit
        }'
  done
done
