# atvctl: the graph library's analog object on the virtual analog card (or a video4linux node),
# headless: preview, run, tune, close; the picture as PNG.
pkg_check_modules(ATVCTL_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(atvctl ${CMAKE_CURRENT_LIST_DIR}/atvctl.cpp ${CMAKE_CURRENT_LIST_DIR}/atvctl_features.cpp
               ${CMAKE_CURRENT_LIST_DIR}/atvctl_record.cpp)
target_link_libraries(atvctl PRIVATE graph_analog analogdevice_core outside_makerfilters outside_encoders outside_decoders
                      outside_sbeplayback plat_dshow plat_dshow_record plat_dshow_render plat_analog
                      PkgConfig::ATVCTL_PIXBUF tool_console)
if(CORVEXA_BUILD_TESTS)
  # Preview as a person starts it, headless: the virtual card's picture at the standard's size
  # saved as PNG (ffprobe reads it), the tone on the audio renderer, the graph emptied at close;
  # composite on PAL with a colour set through the card's controls.
  # Unpaced: under the sanitizers a frame takes longer than its period and the renderer would
  # drop every one as late.
  add_test(NAME atvctl_preview COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> --unpaced --sound --seconds 1 --png $d/p.png > $d/out; cat $d/out; \
grep -q 'picture: 720x480' $d/out; grep -q 'sound: WaveOut Audio Render' $d/out; grep -q 'graph empty' $d/out; \
test \"$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 $d/p.png)\" = 720,480; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> --unpaced --pal --seconds 0 --source 2 --colour brightness=200 > $d/pal; \
cat $d/pal; grep -q 'picture: 720x576' $d/pal; grep -q 'colour brightness 200: 0x0, now 200' $d/pal")
  set_tests_properties(atvctl_preview PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
  # The card as a person gets it, paced at its own frame rate (the default): the preview gives a
  # picture (atvctl gives up after 10 s without one) that ffprobe reads, on both standards.
  add_test(NAME atvctl_preview_paced COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
for s in ntsc:720,480 pal:720,576; do opt=; test \${s%:*} = pal && opt=--pal; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> $opt --seconds 0 --png $d/p.png > $d/out; cat $d/out; \
grep -q \"picture: \$(echo \${s#*:} | tr , x)\" $d/out; \
test \"$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 $d/p.png)\" = \${s#*:}; rm -f $d/p.png; done")
  set_tests_properties(atvctl_preview_paced PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
  # Every record format through RecordMode, read back by ffprobe (streams, sizes, length), the
  # tone and the moving picture, and a recording cut by the record timer; each standard's groups
  # of formats as entries that run side by side.
  foreach(standard ntsc pal)
    foreach(group mpeg avi_mp3_wav wm_mp4 split)
      add_test(NAME atvctl_record_${standard}_${group}
               COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/atvctl_record_test.sh $<TARGET_FILE:atvctl> ${standard} ${group})
      set_tests_properties(atvctl_record_${standard}_${group} PROPERTIES TIMEOUT 600)
    endforeach()
  endforeach()
  # A recording into a folder that does not exist fails with a message naming the file, for a
  # writer of each kind (the maker's FileWrite, the stock file writer), and leaves no file.
  add_test(NAME atvctl_record_missing_folder COMMAND sh -c "d=$(mktemp -d); trap 'rm -rf $d' EXIT; for f in 1:mpg 7:wav; do CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> record --format \${f%:*} \
--out $d/missing/r.\${f#*:} > $d/out 2> $d/err; status=$?; cat $d/err; test $status -ne 0 || exit 1; \
grep -q \"cannot write $d/missing/r.\${f#*:}\" $d/err || exit 1; test ! -e $d/missing || exit 1; done")
  set_tests_properties(atvctl_record_missing_folder PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
endif()
if(CORVEXA_BUILD_TESTS)
  # Time-shift over the stream buffer as a user does it: pause, 10 s back, resume; the recording
  # made with save-to-disk opens in ffprobe with its MPEG-2 picture and MPEG audio, its decode
  # times rising in each stream and no picture shown before it is decoded. Paced, as a
  # card is: playback runs in real time anyway, and an unpaced card would encode minutes of
  # stream (7 times the CPU) while the buffer waits for the playback's 11 s.
  add_test(NAME atvctl_timeshift COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> timeshift --save $d/shift.mpg > $d/out; cat $d/out; \
grep -q 'stream buffer, playback object' $d/out; \
ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 $d/shift.mpg > $d/streams; \
grep -qx mpeg2video $d/streams; grep -qx mp2 $d/streams; \
ffprobe -v error -show_entries packet=stream_index,pts,dts -of csv=p=0 $d/shift.mpg | awk -F, \
'$3 != \"N/A\" { if (($1 in last) && $3 + 0 <= last[$1]) back++; last[$1] = $3 + 0; if ($2 != \"N/A\" && $2 + 0 < $3 + 0) early++ } \
END { print back + 0, \"steps back,\", early + 0, \"shown early\"; exit back + early > 0 }'")
  set_tests_properties(atvctl_timeshift PROPERTIES TIMEOUT 240 ENVIRONMENT "CORVEXA_HEADLESS=1")
endif()
if(CORVEXA_BUILD_TESTS)
  # MPEG over HTTP while recording: the sender stand-in passes input 0 on to a file and the
  # record file is written beside it; both open in ffprobe. RTSP tells the sender its values.
  # The PCM stream (WAV) and the AVI stream (uncompressed picture and PCM) over HTTP, as ffprobe reads them.
  add_test(NAME atvctl_net COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> net --unpaced --transport 2 --format 1 --seconds 2 --record $d/rec.mpg \
--output $d/sent.mpg > $d/out; cat $d/out; grep -q 'sender control method 5 (2, 1)' $d/out; \
for f in rec sent; do ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 $d/$f.mpg > $d/streams; \
grep -qx mpeg2video $d/streams; grep -qx mp2 $d/streams; done; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> net --unpaced --transport 1 --format 1 --seconds 0 > $d/rtsp; cat $d/rtsp; \
grep -q 'sender rtsp method 18 (8, 7)' $d/rtsp; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> net --transport 2 --format 7 --seconds 1 --output $d/sent.wav > $d/pcm; \
test \"$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 $d/sent.wav)\" = pcm_s16le,48000,2; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> net --transport 2 --format 5 --seconds 1 --output $d/sent.avi > $d/avi; \
ffprobe -v error -show_entries stream=codec_name,width -of csv=p=0 $d/sent.avi > $d/streams; cat $d/streams; \
grep -qx rawvideo,320 $d/streams; grep -qx pcm_s16le $d/streams")
  set_tests_properties(atvctl_net PROPERTIES TIMEOUT 180 ENVIRONMENT "CORVEXA_HEADLESS=1")
endif()
if(CORVEXA_BUILD_TESTS)
  # Captions on an NTSC preview and teletext page 100 on a PAL one reach the renderer with the
  # card's own texts (the decoders' pages); the pictures are saved as PNG (open them to see).
  add_test(NAME atvctl_captions_teletext COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> captions --unpaced --seconds 6 --png $d/cc.png > $d/cc; cat $d/cc; \
grep -q 'captions: 0x0, enabled 1' $d/cc; grep -q 'Corvexa DTVCC Decoder 2/2' $d/cc; \
grep -q 'caption text: CORVEXA TEST CARD CAPTIONS ON LINE 21' $d/cc; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> teletext --unpaced --seconds 4 --png $d/tt.png > $d/tt; cat $d/tt; \
grep -q 'teletext: 0x0, enabled 1' $d/tt; grep -q 'Corvexa Teletext Filter 2/2' $d/tt; \
grep -q 'teletext text: .*CORVEXA 100 .*CORVEXA TELETEXT  CHANNEL' $d/tt; \
test \"$(ffprobe -v error -show_entries stream=width -of csv=p=0 $d/cc.png)\" = 352; \
test \"$(ffprobe -v error -show_entries stream=width -of csv=p=0 $d/tt.png)\" = 352")
  set_tests_properties(atvctl_captions_teletext PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
endif()
