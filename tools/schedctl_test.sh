#!/usr/bin/env bash
# schedctl as a new user tries it: a card scanned, a schedule added a few seconds ahead with
# nothing watching; the service starts "schedctl --scheduled" at its time, which records the
# program through the device layer (capped to about 2 s by SCHEDCTL_SECONDS); ffprobe sees video
# and sound. A kill -9 of the service between add and start loses nothing.
#   tools/schedctl_test.sh SCHEDCTL DEVCTL ZELKSCHEDULESERVICE
set -euo pipefail
schedctl="$1" devctl="$2" service="$3"
command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null || { echo "ffmpeg missing: skipped"; exit 0; }
scratch=$(mktemp -d)
# The service this run started: its program, with this run's configuration folder (only the
# processes whose command line names it are looked at: a walk of every process takes seconds).
service_exe=$(readlink -f "$service")
service_pid() {
  for p in $(pgrep -f -- "$(basename "$service")"); do
    [ "$(readlink "/proc/$p/exe" 2> /dev/null)" = "$service_exe" ] || continue
    tr '\0' '\n' < "/proc/$p/environ" 2> /dev/null | grep -qx "CORVEXA_HOME=$scratch/home" && { echo "$p"; return; }
  done
}
cleanup() {
  pid=$(service_pid || true)
  if [ -n "$pid" ]; then kill -9 "$pid" 2> /dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=1000 \
  -t 6 -map 0:v -map 1:a -c:v mpeg2video -c:a mp2 -program title=First:program_num=101:st=0:st=1 -mpegts_flags nit \
  -f mpegts "$scratch/mux.ts"
cat > "$scratch/tuners.xml" << XML
<?xml version="1.0" encoding="utf-8"?>
<VirtualTuners Paced="1">
  <Card Name="Corvexa Virtual DVB-T" CardId="110" Standards="DVB-T" Inputs="Antenna">
    <Mux Standard="DVB-T" Frequency="474000" Bandwidth="8" File="$scratch/mux.ts" Strength="82" Quality="91"/>
  </Card>
</VirtualTuners>
XML
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" CORVEXA_HEADLESS=1 \
  CORVEXA_VIRTUAL_TUNERS="$scratch/tuners.xml"
"$service" /RegServer
"$devctl" scan 0 > "$scratch/scan.txt" 2>&1 || { cat "$scratch/scan.txt"; echo "devctl scan failed"; exit 1; }
# A client connected when the schedule comes due is handed the run, so the start lies beyond the
# clients below: four times what one takes here with the service started on demand, and 6 s more.
began=$(date +%s%N)
"$schedctl" list > /dev/null
lead=$(awk -v ns=$(($(date +%s%N) - began)) 'BEGIN { printf "%.3f", (6 + 4 * ns / 1e9) / 60 }')
"$schedctl" add --device 0 --program 101 --in "$lead" --minutes 1 --name "First test" --folder "$scratch/rec"
"$schedctl" list | tee "$scratch/list.txt"
grep -q '^1 schedule' "$scratch/list.txt" || { echo "the schedule is not listed"; exit 1; }

# The service dies between add and start; the next client starts it again and the schedule is there.
pid=$(service_pid)
[ -n "$pid" ] || { echo "the service is not running after add"; exit 1; }
kill -9 "$pid"
# (into a file: the service started here keeps this command's output as its own)
"$schedctl" list > "$scratch/again.txt"
grep -q 'First test' "$scratch/again.txt" || { echo "the schedule is gone after a kill"; exit 1; }

# Nothing watches: the service starts schedctl --scheduled, which records; the service ends when
# the run is done and its last client has gone.
sock="$scratch/run/corvexa-com-7A250EA2-1268-4485-A095-A9BD2CA2CDD1.sock"
for _ in $(seq 1 600); do
  if ls "$scratch"/rec/SI_*.mpg > /dev/null 2>&1 && [ ! -e "$sock" ]; then break; fi
  sleep 0.1
done
file=$(ls "$scratch"/rec/SI_*.mpg 2> /dev/null | head -n 1 || true)
[ -n "$file" ] || { echo "nothing was recorded"; exit 1; }
streams=$(ffprobe -v error -show_entries stream=codec_type -of default=nw=1:nk=1 "$file" | sort -u | tr '\n' ' ')
[ "$streams" = "audio video " ] || { echo "ffprobe sees: $streams"; exit 1; }
duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$file")
awk -v d="$duration" 'BEGIN { exit !(d >= 1 && d <= 6) }' || { echo "recorded $duration s"; exit 1; }
echo "recorded $file: $streams, $duration s"
