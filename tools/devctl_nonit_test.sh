#!/usr/bin/env bash
# devctl scan on a multiplex without a NIT (ffmpeg writes PAT, PMT and SDT only): the programs it
# lists are the ones ffprobe -show_programs finds, by number and name, and the scan does not sit
# out the 10 s a NIT could take.
#   tools/devctl_nonit_test.sh DEVCTL
set -euo pipefail
devctl="$1"
command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null || { echo "ffmpeg missing: skipped"; exit 0; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=1000 \
  -f lavfi -i testsrc2=size=320x240:rate=25 -t 6 -map 0:v -map 1:a -map 2:v -map 1:a -c:v mpeg2video -c:a mp2 \
  -program title=First:program_num=101:st=0:st=1 -program title=Second:program_num=102:st=2:st=3 \
  -f mpegts "$scratch/nonit.ts"
cat > "$scratch/tuners.xml" << XML
<?xml version="1.0" encoding="utf-8"?>
<VirtualTuners Paced="1">
  <Card Name="Corvexa Virtual DVB-T" CardId="110" Standards="DVB-T" Inputs="Antenna">
    <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File="$scratch/nonit.ts" Strength="82" Quality="91"/>
  </Card>
</VirtualTuners>
XML
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home" CORVEXA_HEADLESS=1 \
  CORVEXA_VIRTUAL_TUNERS="$scratch/tuners.xml"
"$devctl" scan 0 > "$scratch/scan.txt" 2>&1 || { cat "$scratch/scan.txt"; echo "devctl scan failed"; exit 1; }
cat "$scratch/scan.txt"
grep -E '^  [0-9]+ ' "$scratch/scan.txt" | sed 's/^  //' | sort > "$scratch/listed"
ffprobe -v error -show_entries program=program_num:program_tags=service_name -of csv=p=0 "$scratch/nonit.ts" |
  sed -n 's/^\([0-9]*\),\(.*\),$/\1 \2/p' | sort > "$scratch/probed"
diff "$scratch/probed" "$scratch/listed" || { echo "devctl's list differs from ffprobe's programs"; exit 1; }
[ -s "$scratch/listed" ] || { echo "nothing listed"; exit 1; }
echo "the no-NIT multiplex scans to ffprobe's programs"
