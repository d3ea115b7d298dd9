#!/bin/bash
# The satellite scans as a new user runs them on the virtual DVB-S card, in one running player on a
# clock five times as fast as real time: the dish set up on its pages as the dish pages' own walk
# does, each scan started with the remote's keys on page 68, the found programs then watched with
# the remote's live and channel keys.
# - A direct universal LNB on Astra-1KR 19.2E: the transponder scan finds the service of the one
#   transponder of that file the dish receives without a switch; the blind scan (four passes over
#   the LNB's intermediate frequency) finds the services of every such multiplex.
# - Behind a 4-port committed switch, Astra-1KR 19.2E on ports 1 and 3: each port's service
#   carries its 0xE01038Fx word (band and polarisation bits) and its switch command, and plays
#   on live TV after the scan (the next channel's switch command is the last the dish hears).
# What is found equals ffprobe's reading of the multiplexes behind each port. (The positioner's scan
# runs on the same card in test_sat_scan_seen.) Under an
# X server of its own (tools/with-xvfb) when Xvfb is there, else headless; pictures of the pages
# (SAT_SCAN_WALK_KEEP=folder keeps them).
#   sat_scan_walk_test.sh SHELLCTL APP_FOLDER SAMPLES
set -u
command -v ffprobe > /dev/null || { echo "ffprobe missing: skipped"; exit 0; }
keep=${SAT_SCAN_WALK_KEEP:-} walk_options="--clock 5"
. "$(dirname "$0")/walk_env.sh"
kr='[19.2E] Astra-1KR 19.2E'
out=$(run source 6 \
      page 69 click 4120 click 3611 choose 3620 "$kr" click 3624 click 3650 click 3614 \
      page 68 keys ok scanwait 120 found picture 68-direct keys down,ok scanwait 200 found picture 68-direct-blind \
      page 69 click 4122 choose 3613 '#5' click 3611 choose 5011 '#0' choose 3620 "$kr" click 3624 click 3650 \
      choose 5011 '#2' choose 3620 "$kr" click 3624 click 3650 click 3614 \
      page 68 keys ok scanwait 120 found picture 68-switch keys live wait 2 dish keys chup wait 2 dish \
      picture switch-played 2>&1)
status=$?
echo "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
# The service names ffprobe reads in the catalogue's multiplexes at this frequency.
probed() {
  local file
  file=$(grep -o "Frequency=\"$1\"[^>]*File=\"[^\"]*\"" "$SAMPLES/virtual_tuners.xml" | head -1 | sed 's/.*File="\([^"]*\)"/\1/')
  [ -n "$file" ] || return
  case $file in /*) ;; *) file=$SAMPLES/$file ;; esac
  ffprobe -v quiet -show_entries program_tags=service_name -of csv=p=0 "$file" | tr -d ',' | grep . | sort
}
# The found lists in order: each "scanwait" ends one.
section() { echo "$out" | awk -v n="$1" '/^scanwait: the scan ended/ { k++ } k == n && /^found / { print }'; }
names() { sed 's/^found "\([^"]*\)".*/\1/' | sort; }
direct=$(section 1) blind=$(section 2) switch=$(section 3)
[ "$(echo "$direct" | names)" = "$(probed 10714000)" ] || fail "the direct transponder scan: $direct"
[ "$(echo "$blind" | names)" = "$( (probed 10714000; probed 12728000) | sort)" ] || fail "the direct blind scan: $blind"
for f in 10714000 12728000; do
  echo "$blind" | awk -v f="$f" '{ for (i = 1; i < NF; ++i) if ($(i + 1) == "kHz" && ($i - f < 1000 && f - $i < 1000)) ok = 1 } END { exit !ok }' \
    || fail "the blind scan works $f kHz back from its intermediate frequency: $blind"
done
port1=$(echo "$switch" | grep 'input E01038F2 switch 0 \[E2 10 38 C0\]' | names)
port3=$(echo "$switch" | grep 'input E01038FA switch 2 \[E2 10 38 C8\]' | names)
[ -n "$port1" ] && [ "$port1" = "$(probed 10714000)" ] || fail "port 1's service and word: $switch"
[ -n "$port3" ] && [ "$port3" = "$(probed 10773000)" ] || fail "port 3's service and word: $switch"
echo "$out" | grep -q "^wait: .*state 4, source 6, channel [0-9]* \"$port1\"" || fail "port 1's service plays"
echo "$out" | grep -q "^wait: .*state 4, source 6, channel [0-9]* \"$port3\"" || fail "port 3's service plays on the next channel"
[ "$(echo "$out" | grep '^heard ' | tail -1)" = "heard E2 10 38 C8" ] || fail "playing port 3's service sends its switch command"
[ "$(ls dish-*.png | wc -l)" -eq 4 ] || fail "the pictures"
echo "1 passed, 0 failed"
