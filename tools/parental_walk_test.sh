#!/bin/bash
# Parental control as a new user walks it, headless on the virtual cards through shellctl with
# remote keys only: on the V-Chip board's channel 3 (XDS: TV-14 V) the TV settings' Parental control
# button opens the password page, which asks a new password twice, the US TV page's limit TV-PG blocks the window at once (silent, the notice with
# the label), TV-MA lets it go, the sub-rating page at TV-14 stores its five values, and the next
# visit asks for the password; on the virtual ATSC card the downloaded-ratings menu shows the
# multiplex's one dimension, whose page lists its values and stores its 52-byte record. The
# stored values are read back with regdump; on the MPAA page (132) the keys walk its scrolled check
# boxes and go on past them to OK. Captions: on channel 3 in time-shift, as the player starts it, the
# caption key shows CC1; the settings menu's keys reach page 155, which takes CC2, whose text then
# replaces CC1's on the full picture; on the virtual ATSC card pages 155 and 156 send service 1 and
# large yellow text on blue, which the caption decoder's trace shows in order.
# A picture after each step (PARENTAL_WALK_KEEP=DIR keeps them).
set -u
SHELLCTL=$1
REGDUMP=$2
APP=$3
SAMPLES=$4
work=$(mktemp -d)
keep=${PARENTAL_WALK_KEEP:-}
trap '[ -n "$keep" ] && for d in analog mpaa-pictures captions atsc-captions; do [ -d "$work/$d" ] && cp -r "$work/$d" "$keep"/; done; rm -rf "$work"' EXIT
export HOME=$work/home CORVEXA_HOME=$work/home/cfg XDG_RUNTIME_DIR=$work/run CORVEXA_HEADLESS=1
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
value() { "$REGDUMP" HKCU "Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn$1" | grep -F "\"$2\" =" | head -1; }

# On the rating page the focus goes: parental switch, unrated switch, level list, sub-ratings, OK.
# The list opens on OK, moves with up and down and takes the level with OK.
# The password page is reached as a viewer reaches it: the settings menu's TV button, then Parental
# control (the third button on the V-Chip board's TV settings); Back (Up from the first button) on
# the rating-system menu goes back to the TV settings, from where the next visit starts.
out=$("$SHELLCTL" --png card V-Chip source 1 wait 2 parental \
      page 32 keys down,ok keys down,down,ok keys 1,2,3,4,ok,1,2,3,4,ok,ok \
      keys ok,ok,down,down,ok,down,ok,down,down,ok parental \
      keys ok,down,down,ok,down,down,ok,down,down,ok parental \
      keys ok,down,down,ok,up,ok,down,ok keys down,down,down,down,down,ok keys down,down,down,down,ok \
      keys up,ok keys down,down,ok keys 1,2,3,4,ok keys ok 2>&1)
status=$?
echo "$out" | grep -v '^\[mpeg2video'
[ $status -eq 0 ] || fail "exit status $status"
echo "$out" | grep -q '^listed source 1: 2 channels' || fail "the V-Chip board's channels are listed"
echo "$out" | grep -q 'device "\\\\?\\virtual#ven_c0e5&dev_a002#' || fail "the V-Chip board is the current card"
echo "$out" | grep -q '^keys down,ok: active page 38$' || fail "the settings menu's TV button opens the TV settings"
[ "$(echo "$out" | grep -c '^keys down,down,ok: active page 121$')" = 2 ] || fail "Parental control opens the password page, twice"
echo "$out" | grep -q '^keys 1,2,3,4,ok,1,2,3,4,ok,ok: active page 130' || fail "the new password, twice, opens the menu"
echo "$out" | grep -q '^keys up,ok: active page 38$' || fail "Back on the rating-system menu goes to the TV settings"
blocked=$(echo "$out" | grep '^parental: blocked' | sed -n 2p)
[ "$blocked" = 'parental: blocked 1, label "US TV-14-V", notice "Blocked by parental control: US TV-14-V", muted 1' ] ||
  fail "TV-PG blocks the TV-14 channel at once: $blocked"
released=$(echo "$out" | grep '^parental: blocked' | sed -n 3p)
echo "$released" | grep -q '^parental: blocked 0, .*muted 0$' || fail "TV-MA lets it go: $released"
echo "$out" | grep -q '^keys ok,down,down,ok,up,ok,down,ok: active page 123' || fail "the sub-ratings open at TV-14"
echo "$out" | grep -q '^keys down,down,down,down,down,ok: active page 122' || fail "the sub-ratings' OK"
[ "$(echo "$out" | grep '^keys 1,2,3,4,ok: active page' | tail -1)" = "keys 1,2,3,4,ok: active page 121" ] ||
  fail "the next visit asks for the password"
[ "$(echo "$out" | grep '^keys ok: active page' | tail -1)" = "keys ok: active page 130" ] || fail "the password opens the menu"
value "" VChipPW | grep -q 'REG_SZ "1234"' || fail "VChipPW: $(value "" VChipPW)"
value "" VChipRating | grep -q '(5)' || fail "VChipRating: $(value "" VChipRating)"
for sub in FV:1 D:2 L:2 S:2 V:2; do
  value "" "VChipSubRating${sub%%:*}" | grep -q "(${sub##*:})" || fail "VChipSubRating${sub%%:*}: $(value "" "VChipSubRating${sub%%:*}")"
done
[ "$(ls shellctl-*.png | wc -l)" = 19 ] || fail "a picture after each step"
mkdir -p analog && mv shellctl-*.png analog/

# MPAA films (page 132, in a configuration of its own): seven check boxes scrolled in rows of four.
# Focus: parental switch (turned on), unrated switch, G, PG, PG-13 (ticked), R, NC-17 (ticked,
# scrolled into view), X, NR, the two scroll buttons, OK. The keys leave the scrolled boxes past NR
# as they leave rows that do not scroll, so OK is reached and stores the seven flags.
mpaa=$work/mpaa
mkdir -p "$mpaa/home" "$mpaa/run" && chmod 700 "$mpaa/run"
out=$(cd "$mpaa" && HOME=$mpaa/home CORVEXA_HOME=$mpaa/home/cfg XDG_RUNTIME_DIR=$mpaa/run "$SHELLCTL" --png \
      card V-Chip source 1 wait 2 page 32 keys down,ok keys down,down,ok keys 1,2,3,4,ok,1,2,3,4,ok,ok keys down,ok \
      keys ok,down,down,down,down,ok,down,down,ok,down,down,down,down,down,ok 2>&1)
status=$?
echo "$out" | grep -v '^\[mpeg2video'
[ $status -eq 0 ] || fail "exit status $status (MPAA)"
echo "$out" | grep -q '^keys 1,2,3,4,ok,1,2,3,4,ok,ok: active page 130' || fail "the menu opens (MPAA)"
echo "$out" | grep -q '^keys down,ok: active page 122' || fail "the MPAA button opens the rating page"
echo "$out" | grep -q '^keys ok,down,down,down,down,ok,down,down,ok,down,down,down,down,down,ok: active page 130' ||
  fail "past the scrolled boxes the keys reach OK, which goes back to the menu"
record=$(CORVEXA_HOME=$mpaa/home/cfg "$REGDUMP" HKCU 'Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\VChip' |
         grep -A2 '"MPAA" =')
# Seven 32-bit flags, G to NR: PG-13 and NC-17 blocked.
[ "$(echo "$record" | sed -n 2,3p | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')" = \
  "00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00" ] || fail "MPAA flags: $record"
mkdir -p "$work/mpaa-pictures" && mv "$mpaa"/shellctl-*.png "$work/mpaa-pictures/"

# The ATSC card: its multiplex's rating region 5 table has one dimension, "Sample" (G, PG), shown
# as check boxes (focus: parental switch, already on, unrated switch, G, PG, OK); PG ticked and OK stores the
# dimension's record. The menu is reached by keys: TV settings, Parental control (third on this
# card too), the password, and the rating-system menu's fifth button, enabled when the table has
# come before the menu opens (waited for with "ratings").
out=$("$SHELLCTL" --png card "Virtual ATSC" source 8 ratings 60 page 32 keys down,ok keys down,down,ok keys 1,2,3,4,ok \
      keys ok keys down,down,down,down,ok keys ok keys down,down,down,ok keys down,ok 2>&1)
status=$?
echo "$out" | grep -v '^\[mpeg2video'
[ $status -eq 0 ] || fail "exit status $status (ATSC)"
echo "$out" | grep -q '^keys ok: active page 130' || fail "the password opens the rating-system menu (ATSC)"
echo "$out" | grep -q '^keys down,down,down,down,ok: active page 131' || fail "the downloaded-ratings menu opens"
echo "$out" | grep -q '^keys ok: active page 122' || fail "its one button opens the dimension's page"
record=$("$REGDUMP" HKCU 'Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\VChip' | grep -A5 '"DownloadDim0" =')
echo "$record" | grep -q 'REG_BINARY (52 bytes)' || fail "DownloadDim0 is a 52-byte record: $record"
# Offsets 12 to 48 are the flags of values 0 to 9: PG (value 1) blocked.
[ "$(echo "$record" | sed -n 3p | tr -s ' ' | cut -d' ' -f2-5)" = "01 00 00 00" ] || fail "PG's flag set: $record"
echo "$out" | grep -q '^keys down,ok: active page 131' || fail "OK goes back to the menu"

# Captions (page 155), reached as a viewer reaches it: the settings menu's TV button, then Closed
# captions (the fourth button on the V-Chip board's TV settings). The focus opens on the analog
# list; OK opens it, Down and OK take CC2, Left and OK store it and go back to the TV settings; the
# Live key brings the full picture back. What the line-21 decoder draws is in its trace (--verbose):
# CC1's text before the page, CC2's after the choice, and CC1's never again.
cc=$work/cc
mkdir -p "$cc/home" "$cc/run" && chmod 700 "$cc/run"
out=$(cd "$cc" && HOME=$cc/home CORVEXA_HOME=$cc/home/cfg XDG_RUNTIME_DIR=$cc/run "$SHELLCTL" --png --verbose \
      card V-Chip source 1 wait 2 keys teletext wait 3 page 32 keys down,ok keys down,down,down,ok \
      keys ok,down,ok keys left,ok keys live wait 3 2>&1)
status=$?
[ $status -eq 0 ] || { echo "$out" | tail -20; fail "exit status $status (captions)"; }
echo "$out" | grep -E '^(keys|page) ' | grep -v '^keys: '
before=$(echo "$out" | sed -n '/^keys teletext:/,/^page 32:/p')
after=$(echo "$out" | sed -n '/^keys ok,down,ok:/,$p')
echo "$before" | grep -q 'Line 21 decoder: caption page 1: "FIRST CAPTION CHANNEL"' || fail "the caption key shows CC1"
echo "$out" | grep -q '^keys down,ok: active page 38$' || fail "the settings menu's TV button opens the TV settings"
echo "$out" | grep -q '^keys down,down,down,ok: active page 155$' || fail "Closed captions opens the caption page"
echo "$out" | grep -q '^keys left,ok: active page 38$' || fail "OK goes back to the TV settings"
echo "$out" | grep -q '^keys live: active page 4$' || fail "Live shows the picture again"
echo "$after" | grep -q 'Line 21 decoder: caption page 2: "SECOND CAPTION CHANNEL"' || fail "CC2 is shown after the choice"
echo "$after" | sed -n '/caption page 2:/,$p' | grep -q 'caption page 1:' && fail "CC1 came back after CC2 was chosen"
# The full picture after Live still shows CC2: the decoder draws it again within the last wait.
echo "$out" | sed -n '/^keys live:/,$p' | grep -q 'Line 21 decoder: caption page 2: "SECOND CAPTION CHANNEL"' ||
  fail "CC2 is on the full picture"
CORVEXA_HOME=$cc/home/cfg "$REGDUMP" HKCU 'Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\Ui' |
  grep -q '"ClosedCaptionMode" = REG_DWORD 0x00000002' || fail "ClosedCaptionMode is stored as 2"
mkdir -p "$work/captions" && mv "$cc"/shellctl-*.png "$work/captions/"

# Digital captions on the virtual ATSC card, by keys: on page 155 the digital list (Down from the
# analog one) takes Service 1, Down reaches the appearance button, whose page (156) takes Large,
# yellow text and a blue background (the text colour's Down goes on to the background row, which
# the wide page already shows); OK there and OK on 155. The caption decoder of the card's graph
# traces what it takes: the eight attributes in the page's order, then digital mode and service 1.
atsc=$work/atsc-cc
mkdir -p "$atsc/home" "$atsc/run" && chmod 700 "$atsc/run"
out=$(cd "$atsc" && HOME=$atsc/home CORVEXA_HOME=$atsc/home/cfg XDG_RUNTIME_DIR=$atsc/run "$SHELLCTL" --png --verbose \
      card "Virtual ATSC" source 8 wait 4 keys teletext wait 2 page 32 keys down,ok keys down,down,down,ok \
      keys down,ok,ok keys down,ok keys ok,down,down,down,ok keys down,down,ok,down,down,down,down,down,down,ok \
      keys down,ok,down,down,down,down,down,ok keys left,ok keys left,ok 2>&1)
status=$?
[ $status -eq 0 ] || { echo "$out" | tail -20; fail "exit status $status (ATSC captions)"; }
echo "$out" | grep -E '^(keys|page) ' | grep -v '^keys: '
echo "$out" | grep -q '^keys down,down,down,ok: active page 155$' || fail "Closed captions opens the caption page (ATSC)"
echo "$out" | grep -q '^keys down,ok: active page 156$' || fail "the appearance button opens page 156"
echo "$out" | grep -q '^keys left,ok: active page 155$' || fail "OK on the appearance page goes back to 155"
echo "$out" | grep -q '^keys left,ok: active page 38$' || fail "OK on 155 goes back to the TV settings"
trace=$(echo "$out" | sed -n '/^keys down,ok,down,down,down,down,down,ok:/,$p' | grep '^DTVCC decoder: ' | tr '\n' '|')
# Size (0x..03) Large, style (02), text colour (04) yellow, background (05) blue, the opacities (06,
# 07), edge colour (0D) and type (0C); then digital captions (mode 4) of service 1.
expected='DTVCC decoder: property 0x60000003 = 3|DTVCC decoder: property 0x60000002 = 0|'
expected+='DTVCC decoder: property 0x60000004 = 6|DTVCC decoder: property 0x60000005 = 5|'
expected+='DTVCC decoder: property 0x60000006 = 0|DTVCC decoder: property 0x60000007 = 0|'
expected+='DTVCC decoder: property 0x6000000D = 0|DTVCC decoder: property 0x6000000C = 0|'
[ "${trace#"$expected"}" != "$trace" ] || fail "the appearance reaches the caption decoder in order: $trace"
rest=${trace#"$expected"}
[ "${rest%DTVCC decoder: property 0x60000000 = 4|DTVCC decoder: property 0x60000001 = 1|}" != "$rest" ] ||
  fail "the caption decoder ends on service 1 in digital mode: $rest"
for value in FontSize:3 ForegroundColor:6 BackgroundColor:5; do
  CORVEXA_HOME=$atsc/home/cfg "$REGDUMP" HKCU 'Software\Corvexa TECHNOLOGIES, Inc.\Zelk Lanthorn\DtvCC' |
    grep -q "\"${value%%:*}\" = REG_DWORD 0x0000000${value##*:}" || fail "${value%%:*} is stored as ${value##*:}"
done
mkdir -p "$work/atsc-captions" && mv "$atsc"/shellctl-*.png "$work/atsc-captions/"
echo "1 passed, 0 failed"
