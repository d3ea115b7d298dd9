#!/bin/bash
# The first-run wizard as a new user walks it with the remote, over the virtual cards in first-run
# state through shellctl (under an X server of its own when Xvfb is there, else headless; the
# catalogue unpaced, the scans' waits on a clock 5 times as fast). "wizard" stands for Yes to the
# player's question; then only remote keys, a picture per page:
#   1 the analog V-Chip board: region, source, signal, the scan to its end;
#   2 the DVB-T stick: region Germany picked from the list, the DVB-T scan;
#   3 the DVB-T/C stick: Germany, the DVB-T list kept (Next), the cable scan;
#   4 the ATSC card: the air scan;
#   5 the DVB-S card behind a DiSEqC 4-port switch: the switch kind chosen, per port its
#     satellite from the list and its LNB page, "another input" three times, then the scan.
# A second start lists every device's programs: each scanned list against ffprobe's reading of the
# catalogue's multiplexes (the satellite ones those the chosen satellites carry behind their
# port), and regdump shows the five devices out of first-run state and the next one still in it.
#   wizard_walk_test.sh SHELLCTL APP_FOLDER SAMPLES REGDUMP   (WIZARD_WALK_KEEP=folder keeps the PNGs)
set -u
REGDUMP=$(realpath "$4")
keep=${WIZARD_WALK_KEEP:-} walk_options="--clock 40"
. "$(dirname "$0")/walk_env.sh"
export CORVEXA_VIRTUAL_TUNERS=$work/virtual_tuners.xml
# The sample catalogue, unpaced: the scans only read what the multiplexes carry.
sed -e 's/Paced="1"/Paced="0"/' -e "s#File=\"#File=\"$SAMPLES/#" -e "s#Script=\"#Script=\"$SAMPLES/#" \
  "$SAMPLES/virtual_tuners.xml" > "$CORVEXA_VIRTUAL_TUNERS"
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

walk="firstrun wizard picture 36 keys ok picture 95-1 keys ok picture 50-1 keys ok picture 90-1 keys ok picture 40-1
  keys ok picture 41-1 keys ok scanend 120 picture 41-1-found keys ok picture 89-1 keys ok
  picture 95-2 keys ok $germany picture 92-2 keys ok keys ok scanend 200 picture 48-2-found keys ok picture 117-2
  keys ok picture 89-2 keys ok
  picture 95-3 keys ok $germany picture 92-3 keys ok picture 48-3 keys ok picture 160-3 keys ok picture 172-3
  keys ok keys ok scanend 200 picture 162-3-found keys ok picture 89-3 keys ok
  picture 95-4 keys ok picture 50-4 keys ok picture 94-4 keys ok keys ok scanend 200 picture 62-4-found keys ok
  picture 89-4 keys ok
  picture 95-5 keys ok $germany picture 93-5 keys ok picture 166-5 keys down,down,ok keys down,ok,$(downs 5)ok
  picture 166-5-switch keys down,right,right,ok
  $(port 1 22) picture 165-5 $another $(port 2 21) $another $(port 3 21) $another $(port 4 23)
  picture 68-5 keys ok scanend 300 picture 68-5-found keys ok picture 89-5 keys ok picture 95-6 wizardstate"
# shellcheck disable=SC2086
out=$(run $walk 2>&1)
status=$?
echo "$out" | grep -v '^\*\*'
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^firstrun: asks$' || fail "a fresh start asks the first-run question"
echo "$out" | grep -q '^wizard: active page 36' || fail "the wizard opens on the device choice"
# The pages each device's OK reached, in order.
pages=$(echo "$out" | sed -n 's/^keys [a-z,]*: active page \([0-9]*\)$/\1/p' | uniq | tr '\n' ' ')
expected="95 50 90 40 41 89 95 50 92 48 117 89 95 50 92 48 160 172 162 89 95 50 94 62 89 95 50 93 166 97 103 165 97 103 165 97 103 165 97 103 68 89 95 "
[ "$pages" = "$expected" ] || fail "the pages walked: $pages"
for scan in 41 48 162 62 68; do
  echo "$out" | grep -q "^scanend: page $scan done" || fail "the scan on page $scan ends"
done
echo "$out" | grep -q '^wizardstate: running.* at page 95,' || fail "Finish on the DVB-S card's completion page opens the next device's page"
[ "$(echo "$out" | grep -c '^item [0-9]*\* \[19.2E\] Astra-1')" = 4 ] || fail "a satellite behind every port"
for p in 0 1 2 3; do
  echo "$out" | grep -q "^item [0-9]*\* \[19.2E\] ${sats[$p]}$" || fail "port $((p + 1)) takes ${sats[$p]}"
done

# The next start: every device's lists.
lists=$(run lists 2>&1)
echo "$lists" | grep '^list\|^  program'
# Program ids of a multiplex by ffprobe, TV (with a picture) or radio.
probe() {
  ffprobe -v error -show_entries program=program_id:program_stream=codec_type -of compact "$1" |
    awk -F'|' -v want="$2" '/^program\|/ { if (id != "" && kind == want) print id; split($2, a, "="); id = a[2]; kind = "radio" }
                             /codec_type=video/ { kind = "tv" } END { if (id != "" && kind == want) print id }'
}
# The service ids of one device's list of one source.
listed() {
  echo "$lists" | awk -v dev="$1" -v head="source $2 $3:" '/^list / { on = index($0, dev) && index($0, head) ; next }
                                                           on && /^  program/ { print $3 }' | sort -un
}
# The multiplex files of some standards (a pattern) in the catalogue (any card: a region's list is shared).
muxes() { sed -nE "s/.*Standard=\"($1)\" .*File=\"([^\"]*)\".*/\2/p" "$SAMPLES/virtual_tuners.xml" | sort -u; }
check() {  # device, source, standard, kind
  local want
  want=$(for f in $(muxes "$3"); do probe "$SAMPLES/$f" "$4"; done | sort -un)
  [ -n "$want" ] || fail "ffprobe reads no $4 program of $3"
  [ "$(listed "$1" "$2" "$4" | tr '\n' ' ')" = "$(echo "$want" | tr '\n' ' ')" ] ||
    fail "$1's $3 $4 list: $(listed "$1" "$2" "$4" | tr '\n' ' '), the catalogue: $(echo "$want" | tr '\n' ' ')"
}
# The stick's demodulator tells DVB-T from DMB-TH itself: its DVB-T scan finds both multiplexes.
check "Corvexa Virtual DVB-T\"" 5 "DVB-T|DMB-TH" tv
check "Corvexa Virtual DVB-T\"" 5 "DVB-T|DMB-TH" radio
check "Corvexa Virtual DVB-T/C\"" 7 DVB-C tv
check "Corvexa Virtual ATSC\"" 8 ATSC tv
# DVB-S: the multiplexes whose transponder is in the satellite chosen for their port.
want=$(for line in $(sed -n 's/.*Standard="DVB-S" Frequency="\([0-9]*\)".*Port="\([0-9]\)" File="\([^"]*\)".*/\1:\2:\3/p' \
                     "$SAMPLES/virtual_tuners.xml" | sort -u); do
  IFS=: read -r khz p file <<< "$line"
  iconv -f utf-16 -t utf-8 "$tools/../data/satellites/${sats[$p]}.xml" 2>/dev/null | grep -q "<Frequency>$khz<" &&
    probe "$SAMPLES/$file" tv
done | sort -un)
[ "$(echo "$want" | wc -w)" -ge 4 ] || fail "the chosen satellites carry the card's multiplexes ($want)"
[ "$(listed "Corvexa Virtual DVB-S\"" 6 tv | tr '\n' ' ')" = "$(echo "$want" | tr '\n' ' ')" ] ||
  fail "the DVB-S list: $(listed "Corvexa Virtual DVB-S\"" 6 tv | tr '\n' ' '), the catalogue behind the ports: $(echo "$want" | tr '\n' ' ')"
# The V-Chip board's catalogue channels 3 and 4 (61.25 and 67.25 MHz) are found, nothing else.
analog=$(echo "$lists" | awk '/^list / { on = index($0, "dev_a002#1") && index($0, "source 1 tv:"); next }
                             on && /enabled 1/ { print $5 }' | sort -un | tr '\n' ' ')
[ "$analog" = "61250 67250 " ] || fail "the V-Chip board's enabled channels: $analog"

regs=$("$REGDUMP" HKCU 2>&1)
# The flag of a device key: the byte under its "IsFirstRun" line (nothing when never written).
flag() { echo "$regs" | awk -v dev="$1" 'index($0, "HKEY") == 1 { on = index($0, "\\Device\\") && substr($0, length($0) - length(dev) + 1) == dev; next }
                                         on && /"IsFirstRun"/ { getline; print $1; exit }'; }
for dev in 'dev_a002#1' 'Corvexa Virtual DVB-T' 'Corvexa Virtual DVB-T/C' 'Corvexa Virtual ATSC' 'Corvexa Virtual DVB-S'; do
  [ "$(flag "$dev")" = 00 ] || fail "$dev left first-run state: $(flag "$dev")"
done
[ "$(flag 'Corvexa Virtual Cable QAM')" != 00 ] || fail "the next device is still to be set up"
[ "$(ls dish-*.png | wc -l)" -ge 40 ] || fail "the pictures"
echo "1 passed, 0 failed"
