#!/usr/bin/env bash
# devctl scan on the virtual DVB-S card of the sample catalogue: every transponder its universal
# LNB and DiSEqC switch reach (each polarisation and band, ports 0 and 1) is found with the
# programs ffprobe finds in its file, and the one that needs a positioner is reported as not
# locking.
#   tools/devctl_dvbs_scan_test.sh DEVCTL SAMPLES_DIR
set -euo pipefail
devctl="$1" samples="$2"
command -v ffprobe > /dev/null || { echo "ffprobe missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
# The sample catalogue unpaced: only the lists are checked, so the tables need not come at the
# broadcast's pace.
sed -e 's/Paced="1"/Paced="0"/' -e "s#File=\"#File=\"$samples/#" -e "s#Script=\"#Script=\"$samples/#" \
  "$samples/virtual_tuners.xml" > "$scratch/virtual_tuners.xml"
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home" CORVEXA_HEADLESS=1 \
  CORVEXA_VIRTUAL_TUNERS="$scratch/virtual_tuners.xml"
card=$("$devctl" --list | sed -n 's/^\([0-9]*\): .*\[DVBSDevice\].*/\1/p' | head -1)
[ -n "$card" ] || { echo "no DVB-S card listed"; exit 1; }
"$devctl" scan "$card" > "$scratch/scan.txt" 2>&1 || { cat "$scratch/scan.txt"; echo "devctl scan failed"; exit 1; }
cat "$scratch/scan.txt"
failed=0
for ts in dvbs-12188000h-p1 dvbs-12728000v-p0 dvbs-10714000h-p0 dvbs-10729000v-p1; do
  frequency=${ts#dvbs-}; frequency=${frequency%%[hv]*}
  want=$(ffprobe -v error -show_entries program=program_num -of csv=p=0 "$samples/$ts.ts" | tr -d , | grep . | sort | tr '\n' ' ')
  got=$(awk -v f="$frequency" '/^mux /{on = ($2 == f ":")} on && /^  [0-9]+ /{print $1}' "$scratch/scan.txt" | sort | tr '\n' ' ')
  [ -n "$want" ] && [ "$want" = "$got" ] || { echo "$frequency: listed '$got', ffprobe finds '$want'"; failed=1; }
done
grep -q '^mux 11362000: no lock$' "$scratch/scan.txt" || { echo "the positioner's transponder is not reported as no lock"; failed=1; }
[ "$failed" = 0 ] && echo "the DVB-S scan finds every transponder the LNB and switch reach"
exit "$failed"
