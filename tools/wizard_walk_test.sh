#!/bin/bash
# The first-run wizard as a new user walks it with the remote, over the nine virtual cards in
# first-run state through shellctl (under an X server of its own when Xvfb is there, else headless;
# the catalogue unpaced; the clock fast while a scan waits for a lock that does not come).
# "wizard" stands for Yes to the player's question; then only remote keys, a picture per page:
#   1 the analog V-Chip board: region, source, signal, the scan to its end;
#   2 the DVB-T stick: region Germany picked from the list, the DVB-T scan;
#   3 the DVB-T/C stick: Germany, the DVB-T list kept (Next), the cable scan;
#   4 the ATSC card: the air scan;
#   5 the DVB-S card behind a DiSEqC 4-port switch: the switch kind chosen, per port its
#     satellite from the list and its LNB page, "another input" three times, then the scan;
#   6 the cable QAM card: its ATSC signal page set to cable, the QAM scan;
#   7 the dual-CI card: Germany, the DVB-T scan, the cable list kept;
#   8 the DVB-T/S2 card: Germany, the DVB-T list kept, a direct dish on Astra-1KR, the scan;
#   9 the built-in analog board: the analog scan;
# then the last device page's Finish, which ends on the active device, and the Live key plays it.
# Each card's lists, printed as its scan ends, are held against ffprobe's reading of its
# catalogue multiplexes (for a dish those the chosen satellites carry behind their port; a
# region's list is one file the next card of that region rescans). A second start asks nothing and
# lists what the last scan left; regdump shows the nine devices out of first-run state.
# CARDS (default all nine, "1,2,3,4,5,6,7,8,9") walks some of them, in a catalogue of those alone,
# so CTest runs the walk as entries side by side: a card whose page depends on an earlier one's
# list (a region's list kept or rescanned, the transponders a dish's scan stored: card 8 reads
# card 5's) goes with it. The player always has the built-in analog board, which then comes first:
# "0" walks it as card 1 walks the V-Chip board (no list yet).
#   wizard_walk_test.sh SHELLCTL APP_FOLDER SAMPLES REGDUMP [CARDS]   (WIZARD_WALK_KEEP=folder keeps the PNGs)
set -u
REGDUMP=$(realpath "$4")
IFS=, read -r -a cards <<< "${5:-1,2,3,4,5,6,7,8,9}"
has() { local c; for c in "${cards[@]}"; do [ "$c" = "$1" ] && return 0; done; return 1; }
keep=${WIZARD_WALK_KEEP:-} walk_options="--clock 100"
. "$(dirname "$0")/walk_env.sh"
export CORVEXA_VIRTUAL_TUNERS=$work/virtual_tuners.xml
# The catalogue names of the cards, by number (the analog boards by their entries).
names=(BuiltIn "Corvexa Virtual Analog V-Chip" "Corvexa Virtual DVB-T" "Corvexa Virtual DVB-T/C" "Corvexa Virtual ATSC"
       "Corvexa Virtual DVB-S" "Corvexa Virtual Cable QAM" "Corvexa Virtual Dual CI" "Corvexa Virtual DVB-T/S2" BuiltIn)
keepnames=""
for c in "${cards[@]}"; do keepnames="$keepnames|${names[$c]}"; done
# The sample catalogue with the walked cards alone, unpaced: the scans only read what the
# multiplexes carry.
awk -v keep="$keepnames|" '
  function named(   v) { v = $0; if (index(v, "BuiltIn=\"1\"")) return "BuiltIn"; sub(/.*Name="/, "", v); sub(/".*/, "", v); return v }
  /<Card |<AnalogCard / { on = index(keep, "|" named() "|") > 0; if (!on && $0 !~ /\/>[ \t]*$/) skip = 1; if (!on) next }
  skip { if (/<\/Card>|<\/AnalogCard>/) skip = 0; next }
  { print }' "$SAMPLES/virtual_tuners.xml" |
  sed -e 's/Paced="1"/Paced="0"/' -e "s#File=\"#File=\"$SAMPLES/#" -e "s#Script=\"#Script=\"$SAMPLES/#" > "$CORVEXA_VIRTUAL_TUNERS"
fail() { echo "FAIL: $*"; exit 1; }

downs() { local n=$1 s=""; while [ "$n" -gt 0 ]; do s="${s}down,"; n=$((n - 1)); done; echo "$s"; }
# The region page: the country box opened, 15 up from the United States to Germany, Next.
germany="keys right,ok,up,up,up,up,up,up,up,up,up,up,up,up,up,up,up,ok,left,down,ok"
# Page 97 for switch port P: the port box (after the first), then satellite item S of the list
# (the first port's list opens on "New satellite…", item 1; a later port's on "None"); Next; the
# LNB page as it comes, Next.
port() {
  local p=$1 s=$2 from=1
  if [ "$p" -gt 1 ]; then echo "keys right,down,down,down,ok,$(downs $((p - 1)))ok keys down"; from=0; fi
  echo "keys ok,$(downs $((s - from)))ok items 3620 picture 97-5-port$p keys right,down,down,ok picture 103-5-port$p"
  echo "keys right,down,down,ok"
}
# The satellites of the four ports: the list's items of Astra-1L, Astra-1KR, Astra-1KR, Astra-1M.
sats=("Astra-1L 19.2E" "Astra-1KR 19.2E" "Astra-1KR 19.2E" "Astra-1M 19.2E")
another="keys down,down,down,down,ok"  # the continue page: "Set up another input" stays ticked, Next
# A scan page whose region list is there already has Next focused: Down reaches the scan button.
scan="keys down,ok"
# The ATSC signal page: the signal list (Right from Next), its first cable entry, then Back (Right
# from the list) and Next (Down from Back).
cable="keys right,ok,down,ok"

# Each card's walk from its device page to its completion page's Finish, the pages its keys reach
# and the page whose scan ends. Each card's lists are printed once its scan has ended ("lists"): a
# region's list is one file that the next card of that region and standard scans afresh.
seg=() seen=() scanned=()
seg[0]="keys ok picture 50-0 keys ok picture 90-0 keys ok picture 40-0
  keys ok picture 41-0 keys ok scanend 120 picture 41-0-found lists keys ok picture 89-0 keys ok"
seen[0]="95 50 90 40 41 89" scanned[0]=41
seg[1]="keys ok picture 50-1 keys ok picture 90-1 keys ok picture 40-1
  keys ok picture 41-1 keys ok scanend 120 picture 41-1-found lists keys ok picture 89-1 keys ok"
seen[1]="95 50 90 40 41 89" scanned[1]=41
seg[2]="keys ok $germany picture 92-2 keys ok keys ok scanend 200 picture 48-2-found lists keys ok picture 117-2
  keys ok picture 89-2 keys ok"
seen[2]="95 50 92 48 117 89" scanned[2]=48
seg[3]="keys ok $germany picture 92-3 keys ok picture 48-3 keys ok picture 160-3 keys ok picture 172-3
  keys ok keys ok scanend 200 picture 162-3-found lists keys ok picture 89-3 keys ok"
seen[3]="95 50 92 48 160 172 162 89" scanned[3]=162
seg[4]="keys ok picture 50-4 keys ok picture 94-4 keys ok keys ok scanend 200 picture 62-4-found lists keys ok
  picture 89-4 keys ok"
seen[4]="95 50 94 62 89" scanned[4]=62
seg[5]="keys ok $germany picture 93-5 keys ok picture 166-5 keys down,down,ok keys down,ok,$(downs 5)ok
  picture 166-5-switch keys down,right,right,ok
  $(port 1 22) picture 165-5 $another $(port 2 21) $another $(port 3 21) $another $(port 4 23)
  picture 68-5 keys ok scanend 300 picture 68-5-found lists keys ok picture 89-5 keys ok"
seen[5]="95 50 93 166 97 103 165 97 103 165 97 103 165 97 103 68 89" scanned[5]=68
seg[6]="keys ok picture 50-6 keys ok picture 94-6 keys ok picture 84-6 $cable picture 84-6-cable
  keys right,down,ok picture 62-6 $scan scanend 200 picture 62-6-found lists keys ok picture 89-6 keys ok"
seen[6]="95 50 94 84 62 89" scanned[6]=62
seg[7]="keys ok $germany picture 92-7 keys ok picture 48-7 $scan scanend 200 picture 48-7-found
  lists keys ok picture 160-7 keys ok picture 172-7 keys ok picture 162-7 keys ok picture 89-7 keys ok"
seen[7]="95 50 92 48 160 172 162 89" scanned[7]=48
seg[8]="keys ok $germany picture 92-8 keys ok picture 48-8 keys ok picture 93-8 keys ok
  picture 166-8 keys ok wizardstate keys down,down,down,right,right wizardstate keys ok picture 97-8
  keys ok,$(downs 20)ok items 3620 keys right,down,down,ok picture 103-8 keys right,down,down,ok picture 68-8
  keys down wizardstate keys ok scanend 300 picture 68-8-found lists keys ok picture 89-8 keys ok"
seen[8]="95 50 92 48 93 166 97 103 68 89" scanned[8]=68
seg[9]="keys ok picture 50-9 keys ok picture 90-9 keys ok picture 40-9 keys ok picture 41-9
  $scan scanend 120 picture 41-9-found lists keys ok picture 89-9 keys ok"
seen[9]="95 50 90 40 41 89" scanned[9]=41
# The cards in order, each next device page shown with the wizard's state (the Finish of the
# completion page before it opened it); then the last device page, whose Finish ends the wizard,
# and (with card 9, the whole walk's last) the Live key.
walk="firstrun wizard picture 36 keys ok" expected="" want_scans="" first=1
for c in "${cards[@]}"; do
  walk="$walk picture 95-$c"
  [ $first = 1 ] || walk="$walk wizardstate"
  walk="$walk ${seg[$c]}" expected="$expected${seen[$c]} " want_scans="$want_scans${scanned[$c]} " first=0
done
walk="$walk picture 95-end wizardstate keys ok wizardstate"
expected="${expected}95 1 "
if has 9; then
  walk="$walk wait 3 picture end-1 wait 1 picture end-2 keys live wait 3 picture live-1 wait 1 picture live-2"
  expected="${expected}4 "
fi
# shellcheck disable=SC2086
out=$(run $walk 2>&1)
status=$?
echo "$out" | grep -v '^\*\*'
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^firstrun: asks$' || fail "a fresh start asks the first-run question"
echo "$out" | grep -q '^wizard: active page 36' || fail "the wizard opens on the device choice"
# The pages each device's OK reached, in order.
pages=$(echo "$out" | sed -n 's/^keys [a-z,]*: active page \([0-9]*\)$/\1/p' | uniq | tr '\n' ' ')
[ "$pages" = "$expected" ] || fail "the pages walked: $pages"
# Every card scanned: the scans of the cards in order.
scans=$(echo "$out" | sed -n 's/^scanend: page \([0-9]*\) done.*/\1/p' | tr '\n' ' ')
[ "$scans" = "$want_scans" ] || fail "the scans that ended: $scans"
[ "$(echo "$out" | grep -c '^wizardstate: running.* at page 95,')" = ${#cards[@]} ] ||
  fail "each completion page's Finish opens the next device's page"
echo "$out" | grep -q '^wizardstate: ended' || fail "Finish on the last device page ends the wizard"
dishes=0
has 5 && dishes=4
has 8 && dishes=$((dishes + 1))
[ "$(echo "$out" | grep -c '^item [0-9]*\* \[19.2E\] Astra-1')" = $dishes ] || fail "a satellite behind every port and the direct input"
if has 5; then
  for p in 0 1 2 3; do
    echo "$out" | grep -q "^item [0-9]*\* \[19.2E\] ${sats[$p]}$" || fail "port $((p + 1)) takes ${sats[$p]}"
  done
fi

# The next start: what it asks and every device's lists.
next=$(run firstrun lists 2>&1)
echo "$next" | grep '^firstrun\|^list \|^  program'
echo "$next" | grep -q '^firstrun: asks nothing$' || fail "the next start asks nothing"
# Program ids of a multiplex by ffprobe, TV (with a picture) or radio.
probe() {
  ffprobe -v error -show_entries program=program_id:program_stream=codec_type -of compact "$1" |
    awk -F'|' -v want="$2" '/^program\|/ { if (id != "" && kind == want) print id; split($2, a, "="); id = a[2]; kind = "radio" }
                             /codec_type=video/ { kind = "tv" } END { if (id != "" && kind == want) print id }'
}
# The Nth "lists" of the walk (the lists after the Nth card's scan).
block() { echo "$out" | awk -v n="$1" '/^lists: / { k++; next } k == n - 1 && (/^list / || /^  program/)'; }
# The service ids of a device's list of a source in some lists.
listed() {
  awk -v dev="$2\"" -v head="source $3 $4:" '/^list / { on = index($0, dev) && index($0, head); next }
                                             on && /^  program/ { print $3 }' <<< "$1" | sort -un | tr '\n' ' '
}
# The enabled channels' frequencies of an analog board's TV list.
enabled() {
  awk -v dev="$2\"" '/^list / { on = index($0, dev) && index($0, "source 1 tv:"); next }
                     on && /enabled 1/ { print $5 }' <<< "$1" | sort -un | tr '\n' ' '
}
# A card's multiplex lines of the catalogue: "standard kHz port file" (port "-" when none).
card_muxes() {
  awk -v card="Name=\"$1\"" '
    function attr(name,   v) { v = $0; if (!sub(".*" name "=\"", "", v)) return "-"; sub(/".*/, "", v); return v }
    /<Card / { on = index($0, card) > 0 } /<\/Card>/ { on = 0 }
    on && /<Mux / { print attr("Standard"), attr("Frequency"), attr("Port"), attr("File") }' "$SAMPLES/virtual_tuners.xml"
}
# What a card's scan finds by ffprobe: the programs of its multiplexes of some standards (a
# pattern), or for a dish the multiplexes whose transponder is in the satellite chosen for their
# port (the satellites by port, comma-separated).
catalogue() {
  card_muxes "$1" | while read -r std khz port file; do
    case $3 in
      dish) IFS=, read -r -a chosen <<< "$2"
            [ "$std" = DVB-S ] && [ "$port" != - ] && [ -n "${chosen[$port]:-}" ] &&
              iconv -f utf-16 -t utf-8 "$tools/../data/satellites/${chosen[$port]}.xml" 2>/dev/null | grep -q "<Frequency>$khz<" &&
              probe "$SAMPLES/$file" tv ;;
      *) [[ $std =~ ^($2)$ ]] && probe "$SAMPLES/$file" "$3" ;;
    esac
  done | sort -un | tr '\n' ' '
}
# Each card's scan against the catalogue, in the lists printed after it: the lists' number, the
# device, source and kind, and what is expected (the standards, the dish's satellites by port, or
# an analog board's channels: the V-Chip board's catalogue channels 3 and 4, the built-in board's
# 2, 3, 4 and 6, whose 5 has no carrier).
while IFS=';' read -r card device source kind what; do
  has "$card" || continue
  n=0
  for c in "${cards[@]}"; do n=$((n + 1)); [ "$c" = "$card" ] && break; done
  case $kind in
    analog) want="$what " got=$(enabled "$(block "$n")" "$device") ;;
    dish) want=$(catalogue "$device" "$what" dish) got=$(listed "$(block "$n")" "$device" "$source" tv) ;;
    *) want=$(catalogue "$device" "$what" "$kind") got=$(listed "$(block "$n")" "$device" "$source" "$kind") ;;
  esac
  [ -n "$want" ] || fail "the catalogue gives card $n nothing ($device $kind $what)"
  [ "$got" = "$want" ] || fail "card $n, $device, source $source $kind: $got, the catalogue: $want"
done << CASES
0;dev_a001#0;1;analog;55250 61250 67250 83250
1;dev_a002#1;1;analog;61250 67250
2;Corvexa Virtual DVB-T;5;tv;DVB-T|DMB-TH
2;Corvexa Virtual DVB-T;5;radio;DVB-T|DMB-TH
3;Corvexa Virtual DVB-T/C;7;tv;DVB-C
4;Corvexa Virtual ATSC;8;tv;ATSC
5;Corvexa Virtual DVB-S;6;dish;${sats[0]},${sats[1]},${sats[2]},${sats[3]}
6;Corvexa Virtual Cable QAM;8;tv;ATSC-QAM
7;Corvexa Virtual Dual CI;5;tv;DVB-T
8;Corvexa Virtual DVB-T/S2;6;dish;Astra-1KR 19.2E
9;dev_a001#0;1;analog;55250 61250 67250 83250
CASES
# The stick's demodulator tells DVB-T from DMB-TH itself (its scan found both); the satellites
# behind the ports carry at least four of the card's multiplexes.
! has 5 || [ "$(catalogue "Corvexa Virtual DVB-S" "${sats[0]},${sats[1]},${sats[2]},${sats[3]}" dish | wc -w)" -ge 4 ] ||
  fail "the chosen satellites carry the card's multiplexes"
# The next start lists what the wizard left.
[ "$(echo "$next" | grep '^list \|^  program')" = "$(block ${#cards[@]})" ] || fail "the next start's lists are the last scan's"

regs=$("$REGDUMP" HKCU 2>&1)
# The flag of a device key: the byte under its "IsFirstRun" line (nothing when never written).
flag() { echo "$regs" | awk -v dev="$1" 'index($0, "HKEY") == 1 { on = index($0, "\\Device\\") && substr($0, length($0) - length(dev) + 1) == dev; next }
                                         on && /"IsFirstRun"/ { getline; print $1; exit }'; }
devices=('dev_a001#0' 'dev_a002#1' 'Corvexa Virtual DVB-T' 'Corvexa Virtual DVB-T/C' 'Corvexa Virtual ATSC' 'Corvexa Virtual DVB-S'
         'Corvexa Virtual Cable QAM' 'Corvexa Virtual Dual CI' 'Corvexa Virtual DVB-T/S2' 'dev_a001#0')
for c in "${cards[@]}"; do
  dev=${devices[$c]}
  [ "$(flag "$dev")" = 00 ] || fail "$dev left first-run state: $(flag "$dev")"
done
# The wizard's end: the last device page's Finish ends it on the active device (the one the
# player keeps as active), and the remote's Live key plays that device's picture: two frames a
# second apart differ and show the test picture's colours.
active=$(echo "$regs" | sed -n 's/.*"ActiveDevicePnpID" = REG_SZ "\(.*\)"$/\1/p' | head -1)
[ -n "$active" ] || fail "the player keeps an active device"
echo "$out" | grep -A1 '^wizardstate: ended' | grep -qF "${active##*\\}\", state 1" ||
  fail "the wizard ends on the active device $active"
pictures=$(echo "$walk" | grep -o 'picture ' | wc -l)
[ "$(ls dish-*.png | wc -l)" -ge "$pictures" ] || fail "the pictures"
if ! has 9; then echo "1 passed, 0 failed"; exit 0; fi
echo "$out" | grep -A1 '^picture dish-live-2.png' | grep -qF "${active##*\\}\", state 4, source 1" ||
  fail "Live plays the active device in time-shift"
moved=$(compare -metric AE dish-live-1.png dish-live-2.png null: 2>&1)
awk -v m="${moved%% *}" 'BEGIN { exit !(m + 0 > 100) }' || fail "the picture moves ($moved pixels changed)"
colours=$(convert dish-live-2.png -resize 25% -colors 64 -unique-colors -format '%w' info:)
[ "$colours" -gt 8 ] || fail "the active device's picture shows ($colours colours)"
echo "1 passed, 0 failed"
