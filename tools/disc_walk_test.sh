#!/bin/bash
# The disc pages as a new user would walk them, keys only, on the virtual drives of the sample
# discs (the configuration folder's catalogue names the DVD image, the Video CD and Super Video
# CD cue sheets and the data disc). On the disc page: before any choice the picture's place says
# "No disc" (read by OCR); the DVD chosen in the source box (OK on its first entry) shows the
# disc's title menu with the first button lit; Up gives the picture the focus, Down lights the
# second button and OK plays chapter 2 (the moving pattern, no light); Down, Left, Up and OK press
# the Title menu button and the menu is back; Full screen shows it lit there too. The Video CD
# plays its first track (ffmpeg's testsrc) and then its second (testsrc2), the Super Video CD its
# first, the data disc gives the no-disc picture inside the picture's place; the browse entry
# opens the DVD folder browser, where the arrows walk the folders of a drive that is a DVD's copied
# folder: Play is disabled in the disc's folder and enabled in its VIDEO_TS folder, and Play there
# shows the disc's menu on the disc page. The DVD settings page stores the drive chosen by keys as
# "DvdPath". A clip played to its end before the disc page opens leaves no picture there: the page
# says "No disc". Under an X server of its own (tools/with-xvfb) when Xvfb is there, else
# headless; a picture after each step (DISC_WALK_KEEP=folder keeps them).
#   disc_walk_test.sh SHELLCTL APP_FOLDER SAMPLES REGDUMP
set -u
REGDUMP=$(realpath "$4")
keep=${DISC_WALK_KEEP:-} walk_options=--png
. "$(dirname "$0")/walk_env.sh"
discs=$SAMPLES/discs
# The source box lists them in this order, the browse entry last.
printf 'Sample DVD=%s\nSample VCD=%s\nSample SVCD=%s\nData disc=%s\nDVD folder=%s\n' \
  "$discs/dvd.iso" "$discs/vcd.cue" "$discs/svcd.cue" "$discs/data.iso" "$discs/dvd_folder" \
  > "$CORVEXA_HOME/VirtualDrives.txt"
# An open source box starts on its chosen entry (before any choice, on the first): Down steps, OK
# chooses; Left and Right reach the box from wherever the focus is. Pictures: 1 the page before a
# choice, 3 the menu, 5 the
# picture focused, 7 the second button, 9 chapter 2, 11 the menu again, 13 and 15 full screen,
# 19 the data disc, 21 the DVD folder browser, 29 the DVD folder chosen there (it joins the source
# box before the browse entry), 30 and 31 the Video CD's first track (31 a second after it started:
# its tracks are copied first), 32 and 33 its second (the last picture stays after its end, so a
# slow start still shows it), 34 and 35 the Super Video CD. The
# browser's drives sit four to a row: the root, then the virtual drives in the catalogue's order,
# so the DVD folder's drive is the second of the second row.
out=$(run page 80 keys right,right,ok,ok statewait 8 2 keys up wait 1 keys down wait 1 keys ok wait 2 \
      keys down,left,up,ok wait 2 keys down,ok wait 1 keys down wait 1 keys back wait 1 \
      keys left,right,ok,down,down,down,ok wait 1 keys left,right,ok,down,down,ok wait 1 \
      keys right,down,right,ok wait 1 enabled 3686 keys right,right,ok wait 1 enabled 3686 keys left,ok statewait 8 2 \
      keys left,right,ok,up,up,up,up,ok statewait 5 1 wait 4 wait 2 keys left,right,ok,down,ok statewait 5 1 \
      page 82 keys right,ok,down,down,ok,left,down,ok 2>&1)
status=$?
echo "$out" | grep -v '^\*\*\|^libdvd'
fail() { echo "FAIL: $*"; exit 1; }
[ $status -eq 0 ] || fail "exit status $status"
shot() { ls shellctl-"$(printf %02d "$1")"-*.png; }
# Pixels near a colour as white, every other pixel black (a marker colour in between, so white
# pixels of the page do not count).
only() {
  convert "$(shot "$1")" -fuzz "$3" -fill '#fe00fe' -opaque "$2" -fuzz 0 -fill black +opaque '#fe00fe' \
    -fill white -opaque '#fe00fe' "${@:4}" info: 2>/dev/null
}
# The menu's dark blue background covers much of the picture while the menu shows (the 4:3 picture
# keeps its shape in the disc page's wide window: about an eighth of the screen).
menu_shown() { only "$1" '#102040' 8% -format '%[fx:mean > 0.08]' | grep -q 1; }
# The bounding box of the menu's yellow highlight, "width x-offset"; nothing without the menu.
lit() {
  menu_shown "$1" || return 0
  only "$1" '#ffff00' 22% -trim -format '%w %X' | awk '$1 > 20 { print $1, $2 }'
}
echo "$out" | grep -q '^page 80: active 80' || fail "the disc page opens"
# Each command's state line follows its command line; the Nth time the command ran (1 when not given).
state_after() { echo "$out" | grep -A1 "^$1" | grep '^keys: ' | sed -n "${2:-1}p" | grep -o 'state [0-9]*'; }
# A disc is read (a Video CD's tracks copied) off the window's thread before it plays: its state
# is read once it came.
disc_state_after() { echo "$out" | grep -A3 "^$1" | grep '^statewait: ' | sed -n 1p | grep -o 'state [0-9]*'; }
[ "$(disc_state_after 'keys right,right,ok,ok')" = "state 8" ] || fail "the DVD drive plays (state 8)"
menu=$(lit 3)
[ -n "$menu" ] || fail "the DVD's title menu shows with a lit button"
[ "$(lit 5)" = "$menu" ] || fail "Up gives the picture the focus and leaves the light ($(lit 5), was $menu)"
second=$(lit 7)
[ -n "$second" ] && [ "${second#* }" -gt "${menu#* }" ] || fail "Down lights the second button ($menu, then $second)"
menu_shown 9 && fail "OK on the second button leaves the menu"
colours=$(convert "$(shot 9)" -resize 25% -colors 64 -unique-colors -format '%w' info:)
[ "$colours" -gt 8 ] || fail "chapter 2's moving pattern plays ($colours colours)"
[ "$(lit 11)" = "$menu" ] || fail "the Title menu button brings the menu back, first button lit ($(lit 11))"
echo "$out" | grep -q '^keys down,ok: active page 3' || fail "Full screen opens live TV's page"
full=$(lit 13)
full_second=$(lit 15)
[ -n "$full" ] && [ -n "$full_second" ] || fail "the menu's light shows in full screen ($full / $full_second)"
[ "${full_second#* }" -gt "${full#* }" ] || fail "Down lights the second button in full screen ($full, then $full_second)"
echo "$out" | grep -q '^keys back: active page 80' || fail "Back returns to the disc page"
# The picture's place on the page: the menu's background box in picture 3 below the page's dark
# top bar (the upper 30% of the window), "width height x y".
read -r ww wh wx wy <<< "$(only 3 '#102040' 8% -trim -format '%w %h %X %Y')"
top=$((wy + wh * 30 / 100))
read -r pw ph px py <<< "$(only 3 '#102040' 4% -crop +0+"$top" +repage -trim -format '%w %h %X %Y')"
py=$((py + top))
[ "${pw:-0}" -gt 200 ] || fail "the picture's place is found ($pw x $ph)"
# The mean colour of a part of the picture's place (fractions of its size) as "r g b", 0-255.
colour() {
  local x=$((px + pw * $2 / 100)) y=$((py + ph * $3 / 100)) w=$((pw * $4 / 100)) h=$((ph * $5 / 100))
  convert "$(shot "$1")" -crop "${w}x${h}+${x}+${y}" +repage -scale '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}
# testsrc's right-hand bar is white where testsrc2's is cyan.
bar() { colour "$1" 92 5 6 20 | awk '{ print ($1 > 180 && $2 > 180 && $3 > 180) ? "white" : ($1 < 90 && $2 > 180 && $3 > 180) ? "cyan" : "other" }'; }
[ "$(state_after 'keys left,right,ok,down,down,down,ok')" = "state 1" ] || fail "the data disc plays nothing"
[ -z "$(lit 19)" ] || fail "the data disc leaves the menu shown"
# The no-disc picture (a dark panel) fills the picture's place and stops at its edge.
dark() { awk '{ exit !($3 < 110) }'; }
colour 19 10 10 80 80 | dark || fail "the no-disc picture fills the picture's place ($(colour 19 10 10 80 80))"
# It stops where the video window stops: the menu's 4:3 picture sits between black bars in the
# wide window, so the window is the dark run (menu and bars) of a row of the place in picture 3,
# and the no-disc picture's dark run (inside its light border) matches it. The row lies above the
# menu's buttons and the words the no-disc picture carries in its middle.
dark_run() {
  convert "$(shot "$1")" -crop "x1+0+$2" +repage -depth 8 txt:- |
    awk -v cx="$3" -F'[ ,:()]+' 'NR > 1 { dark[$1] = ($5 < 110) } END { l = cx; while (l > 0 && dark[l - 1]) l--; r = cx; while (dark[r + 1]) r++; print l, r }'
}
read -r wl wr <<< "$(dark_run 3 $((py + ph * 3 / 10)) $((px + pw / 2)))"
read -r nl nr <<< "$(dark_run 19 $((py + ph * 3 / 10)) $((px + pw / 2)))"
# The panel's light border is drawn in design units, so its width grows with the window: a
# hundredth of the window's width, 6 pixels at least.
edge=$(((wr - wl) / 100 > 6 ? (wr - wl) / 100 : 6))
[ $((nl - wl)) -ge -$edge ] && [ $((nl - wl)) -le $edge ] && [ $((nr - wr)) -ge -$edge ] && [ $((nr - wr)) -le $edge ] ||
  fail "the no-disc picture fills the video window and stops at its edge (window $wl-$wr, picture $nl-$nr)"
# The Video CDs' 4:3 pictures keep their shape as the DVD's menu does: their bars are read in the
# menu's place, between the window's black bars.
echo "$out" | grep -q '^keys left,right,ok,down,down,ok: active page 81' || fail "the browse entry opens the DVD folder browser"
[ "$(disc_state_after 'keys left,right,ok,up,up,up,up,ok')" = "state 5" ] || fail "the Video CD plays (state 5)"
# A track lasts 3 s: on a loaded machine the picture a second after Play (31) may already be the
# second track's, so the picture taken as Play ended (30) counts too.
[ "$(bar 30)" = white ] || [ "$(bar 31)" = white ] || fail "the Video CD's first track plays first ($(bar 30), $(bar 31))"
[ "$(bar 32)" = cyan ] || [ "$(bar 33)" = cyan ] || fail "the Video CD's second track follows ($(bar 32), $(bar 33))"
[ "$(disc_state_after 'keys left,right,ok,down,ok')" = "state 5" ] || fail "the Super Video CD plays (state 5)"
[ "$(bar 34)" = white ] || [ "$(bar 35)" = white ] || fail "the Super Video CD's first track plays ($(bar 34), $(bar 35))"
# The browser by keys: Right into the drives, the DVD folder's drive opened (Play disabled: no
# .ifo file there), its VIDEO_TS folder opened (Play enabled), Left out of the list to Play, OK.
echo "$out" | grep -q '^keys right,down,right,ok: active page 81' || fail "the arrows open a drive on the browser"
[ "$(echo "$out" | grep '^enabled 3686: ' | sed -n 1p)" = "enabled 3686: no" ] || fail "Play is disabled outside a VIDEO_TS folder"
[ "$(echo "$out" | grep '^enabled 3686: ' | sed -n 2p)" = "enabled 3686: yes" ] || fail "Play is enabled in the VIDEO_TS folder"
echo "$out" | grep -q '^keys left,ok: active page 80' || fail "Play returns to the disc page"
[ "$(disc_state_after 'keys left,ok')" = "state 8" ] || fail "the folder plays as a DVD (state 8)"
[ "$(lit 29)" = "$menu" ] || fail "the folder's menu shows with its first button lit ($(lit 29))"
echo "$out" | grep -q '^keys right,ok,down,down,ok,left,down,ok: active page 80' || fail "Save returns to the disc page"
"$REGDUMP" HKCU 2>&1 | grep -q "\"DvdPath\" = REG_SZ \"$discs/svcd.cue\"" || fail "the chosen drive is stored as DvdPath"
# The picture's place as a crop geometry (the offsets came signed from ImageMagick).
place="${pw}x${ph}+$((px))+$((py))"
# The words in the picture's place of a picture, read by OCR (white on the dark no-disc picture).
place_words() {
  convert "$1" -crop "$place" +repage -colorspace gray -negate -resize 200% png:- |
    tesseract stdin stdout 2> /dev/null | tr -s ' \n' ' '
}
words=$(place_words "$(shot 1)")
echo "$words" | grep -qi 'no disc' || fail "before a choice the picture's place says \"No disc\" (read: $words)"
# A clip played to its end, then the disc page: the clip's red ground is not left in the picture's
# place (the window kept its last picture), and the page says it plays no disc.
ffmpeg -v error -y -f lavfi -i color=c=0xc02020:s=320x240:r=25:d=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p clip.mp4 ||
  fail "ffmpeg makes the clip"
mkdir frozen
(cd frozen && run play "$work/clip.mp4" wait 3 page 80 wait 1 > out.txt 2>&1) || fail "the clip's run ($(tail -3 frozen/out.txt))"
after=$(ls frozen/shellctl-04-*.png)
red=$(convert "$after" -crop "$place" +repage -fuzz 10% -fill white -opaque '#c02020' -fill black +opaque white \
      -colorspace gray -format '%[fx:mean]' info:)
awk -v r="$red" 'BEGIN { exit !(r < 0.05) }' || fail "the clip's last picture stays in the picture's place (red $red)"
words=$(place_words "$after")
echo "$words" | grep -qi 'no disc' || fail "after the clip the picture's place says \"No disc\" (read: $words)"
echo "1 passed, 0 failed"
