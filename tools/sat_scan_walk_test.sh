#!/bin/bash
# The satellite scans as a new user runs them on the virtual DVB-S card, in three running players
# at once (each in a home of its own) on a clock five times as fast as real time (the positioner's
# twenty times, its dish's travel counted down on that clock): the dish set up on
# its pages as the dish pages' own walk does, each scan started with the remote's keys on page 68
# (television) or 79 (radio), the found programs then watched with the remote's live and channel keys.
# - A direct universal LNB on Astra-1KR 19.2E: the transponder scan finds the service of the one
#   transponder of that file the dish receives without a switch; the blind scan (four passes over
#   the LNB's intermediate frequency) finds the services of every such multiplex.
# - Behind a 4-port committed switch, Astra-1KR 19.2E on ports 1 and 3: each port's service
#   carries its 0xE01038Fx word (band and polarisation bits) and its switch command, and plays
#   on live TV after the scan (the next channel's switch command is the last the dish hears).
# - The third player: a positioner, turned east on its page until the meters show Astra 19.2E
#   (stored as position 1), then west until they show Hotbird-13E 13.0E (position 2). The television scan
#   turns the dish to each position, the countdown beside the turning dish, names each position
#   reached and finds there the television services of the multiplexes at that longitude, each
#   with its position's goto command; the radio scan finds their radio services.
# What is found equals ffprobe's reading of the multiplexes behind each port and at each longitude.
# Under an X server of its own (tools/with-xvfb) when Xvfb is there, else headless; pictures of the
# pages (SAT_SCAN_WALK_KEEP=folder keeps them). PLAYERS (default "direct,switch,motor") names the
# players run, so CTest runs each as an entry of its own.
#   sat_scan_walk_test.sh SHELLCTL APP_FOLDER SAMPLES [PLAYERS]
set -u
SHELLCTL=$(realpath "$1")
APP=$(realpath "$2")
SAMPLES=$(realpath "$3")
players=${4:-direct,switch,motor}
want() { [[ ",$players," == *",$1,"* ]]; }
tools=$(cd "$(dirname "$0")" && pwd)
command -v ffprobe > /dev/null || { echo "ffprobe missing: skipped"; exit 0; }
work=$(mktemp -d)
keep=${SAT_SCAN_WALK_KEEP:-}
trap '[ -n "$keep" ] && cp "$work"/*/*.png "$keep"/ 2>/dev/null; rm -rf "$work"' EXIT
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
# One player in folder $1 (its home, its pictures), the rest shellctl's commands; $clock the
# clock's pace (5 when unset).
run() {
  local dir=$work/$1
  shift
  mkdir -p "$dir/home/cfg" "$dir/run" "$dir/tmp" && chmod 700 "$dir/run"
  cd "$dir" || return 1
  export HOME=$dir/home CORVEXA_HOME=$dir/home/cfg XDG_RUNTIME_DIR=$dir/run TMPDIR=$dir/tmp
  if command -v Xvfb > /dev/null; then
    unset CORVEXA_HEADLESS
    "$tools/with-xvfb" -s "-screen 0 1280x1024x24" "$SHELLCTL" --clock "${clock:-5}" "$@"
  else
    CORVEXA_HEADLESS=1 "$SHELLCTL" --clock "${clock:-5}" "$@"
  fi
}
kr='[19.2E] Astra-1KR 19.2E'
astra='[19.2E] Astra 19.2E'
hotbird='[13.0E] Hotbird-13E 13.0E'
# Three players at once: the direct LNB's scans, the switch's scan and play, the positioner.
direct=0 switch=0 mstatus=0 dstatus=0 status=0
: > "$work/direct.out"; : > "$work/switch.out"; : > "$work/motor.out"
want direct && run direct source 6 \
    page 69 click 4120 click 3611 choose 3620 "$kr" click 3624 click 3650 click 3614 \
    page 68 keys ok scanwait 120 found picture 68-direct keys down,ok scanwait 200 found picture 68-direct-blind \
    > "$work/direct.out" 2>&1 &
want direct && direct=$!
want switch && run switch source 6 \
    page 69 click 4122 choose 3613 '#5' click 3611 choose 5011 '#0' choose 3620 "$kr" click 3624 click 3650 \
    choose 5011 '#2' choose 3620 "$kr" click 3624 click 3650 click 3614 \
    page 68 keys ok scanwait 120 found picture 68-switch keys live wait 2 dish keys chup wait 2 dish \
    picture switch-played > "$work/switch.out" 2>&1 &
want switch && switch=$!
if want motor; then
  clock=20 run motor source 6 \
    page 69 click 4121 click 3260 page 70 choose 3620 "$astra" click 4153 turn east 30 click 4154 \
    choose 3620 "$hotbird" click 4153 turn west 30 picture 164-on-hotbird click 4154 dish \
    page 68 keys ok scanwait 200 found picture 68-positioner page 79 keys ok scanwait 200 found picture 79-radio \
    > "$work/motor.out" 2>&1
  mstatus=$?
fi
[ $direct = 0 ] || { wait $direct; dstatus=$?; }
[ $switch = 0 ] || { wait $switch; status=$?; }
cd "$work" || exit 1
direct=$(cat direct.out) out=$(cat switch.out) motor=$(cat motor.out)
echo "$direct"
echo "$out"
echo "$motor"
fail() { echo "FAIL: $*"; exit 1; }
[ $dstatus -eq 0 ] || fail "the direct LNB's player: exit status $dstatus"
[ $status -eq 0 ] || fail "the switch's player: exit status $status"
[ $mstatus -eq 0 ] || fail "the positioner's player: exit status $mstatus"
# The service names ffprobe reads in the catalogue's multiplexes at this frequency.
probed() {
  local file
  file=$(grep -o "Frequency=\"$1\"[^>]*File=\"[^\"]*\"" "$SAMPLES/virtual_tuners.xml" | head -1 | sed 's/.*File="\([^"]*\)"/\1/')
  [ -n "$file" ] || return
  case $file in /*) ;; *) file=$SAMPLES/$file ;; esac
  ffprobe -v quiet -show_entries program_tags=service_name -of csv=p=0 "$file" | tr -d ',' | grep . | sort
}
# The found lists in order: each "scanwait" ends one.
section() { echo "$1" | awk -v n="$2" '/^scanwait: the scan ended/ { k++ } k == n && /^found / { print }'; }
names() { sed 's/^found "\([^"]*\)".*/\1/' | sort; }
blind=$(section "$direct" 2) switch=$(section "$out" 1) direct=$(section "$direct" 1)
if want direct; then
[ "$(echo "$direct" | names)" = "$(probed 10714000)" ] || fail "the direct transponder scan: $direct"
[ "$(echo "$blind" | names)" = "$( (probed 10714000; probed 12728000) | sort)" ] || fail "the direct blind scan: $blind"
for f in 10714000 12728000; do
  echo "$blind" | awk -v f="$f" '{ for (i = 1; i < NF; ++i) if ($(i + 1) == "kHz" && ($i - f < 1000 && f - $i < 1000)) ok = 1 } END { exit !ok }' \
    || fail "the blind scan works $f kHz back from its intermediate frequency: $blind"
done
[ "$(ls direct/dish-*.png | wc -l)" -eq 2 ] || fail "the direct LNB's pictures"
fi
if want switch; then
port1=$(echo "$switch" | grep 'input E01038F2 switch 0 \[E2 10 38 C0\]' | names)
port3=$(echo "$switch" | grep 'input E01038FA switch 2 \[E2 10 38 C8\]' | names)
[ -n "$port1" ] && [ "$port1" = "$(probed 10714000)" ] || fail "port 1's service and word: $switch"
[ -n "$port3" ] && [ "$port3" = "$(probed 10773000)" ] || fail "port 3's service and word: $switch"
echo "$out" | grep -q "^wait: .*state 4, source 6, channel [0-9]* \"$port1\"" || fail "port 1's service plays"
echo "$out" | grep -q "^wait: .*state 4, source 6, channel [0-9]* \"$port3\"" || fail "port 3's service plays on the next channel"
[ "$(echo "$out" | grep '^heard ' | tail -1)" = "heard E2 10 38 C8" ] || fail "playing port 3's service sends its switch command"
[ "$(ls switch/dish-*.png | wc -l)" -eq 2 ] || fail "the switch's pictures"
fi
if want motor; then

# The positioner: what ffprobe reads in the catalogue's multiplex at a longitude and frequency,
# television (a program with a picture) or radio. Of the transponders of Astra 19.2E (11362 H) and
# Hotbird-13E 13.0E (10727 H, 10775 H, 11432 V) the catalogue has one each at those longitudes.
probed_at() {
  local file
  grep -o "Frequency=\"$2\"[^>]*Longitude=\"$1\" File=\"[^\"]*\"" "$SAMPLES/virtual_tuners.xml" |
    sed 's/.*File="\([^"]*\)"/\1/' | sort -u |
    while read -r file; do
      case $file in /*) ;; *) file=$SAMPLES/$file ;; esac
      ffprobe -v quiet -show_entries program_tags=service_name:program_stream=codec_type -of flat "$file" |
        awk -v kind="$3" '/tags.service_name=/ { split($0, a, "."); v = $0; sub(/^[^=]*="/, "", v); sub(/"$/, "", v); name[a[3]] = v }
                           /codec_type="video"/ { split($0, a, "."); video[a[3]] = 1 }
                           END { for (n in name) if ((kind == "tv") == (n in video)) print name[n] }'
    done | sort
}
echo "$motor" | grep -q '^turn east: signal' || fail "the meters rise as the dish reaches Astra 19.2E"
echo "$motor" | grep -q '^turn west: signal' || fail "the meters rise as the dish reaches Hotbird-13E 13.0E"
echo "$motor" | grep -q '^heard E0 31 6A 01' || fail "Save stores position 1"
echo "$motor" | grep -q '^heard E0 31 6A 02' || fail "Save stores position 2"
tv=$(section "$motor" 1) radio=$(section "$motor" 2)
for kind in tv radio; do
  list=$tv
  [ $kind = radio ] && list=$radio
  for place in '1 19.2 11362000' '2 13.0 10727000'; do
    set -- $place
    got=$(echo "$list" | grep "motor $1 \[E0 31 6B 0$1\]" | names)
    [ "$got" = "$(probed_at "$2" "$3" $kind)" ] || fail "the $kind scan at position $1 ($2 degrees): $list"
  done
  all=$( (probed_at 19.2 11362000 $kind; probed_at 13.0 10727000 $kind) | grep -c .)
  [ "$all" -gt 0 ] || fail "the catalogue holds $kind where the dish turns"
  [ "$(echo "$list" | grep -c .)" -eq "$all" ] || fail "the $kind scan: $list"
done
for scan in 1 2; do
  echo "$motor" | awk -v n="$scan" '/^scanwait: the scan ended/ { k++ } k == n - 1' > scan.txt
  grep -q '^the dish turns' scan.txt || fail "scan $scan: the turning dish"
  grep -q '^turning: .*\.\.\.\.[0-9]* Secs$' scan.txt || fail "scan $scan: the travel counts down"
  grep -q '^at: .*Pos 1 - \[19.2E\] Astra 19.2E$' scan.txt || fail "scan $scan: position 1 reached"
  grep -q '^at: .*Pos 2 - \[13.0E\] Hotbird-13E 13.0E$' scan.txt || fail "scan $scan: position 2 reached"
done
[ "$(ls motor/dish-*.png | wc -l)" -eq 4 ] || fail "the positioner's pictures"
fi
echo "1 passed, 0 failed"
