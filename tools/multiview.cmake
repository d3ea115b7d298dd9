# multiview: two programs of one transport-stream file in sub-program chains, side by side in one
# window with sound, or written as a PNG.
add_executable(multiview ${CMAKE_CURRENT_LIST_DIR}/multiview.cpp)
target_link_libraries(multiview PRIVATE graph_psi_stream outside_decoders outside_waveeffect plat_dshow plat_dshow_render
                      plat_present plat_user tool_console)
if(CORVEXA_BUILD_TESTS)
  # As a person tries it, headless: ffmpeg's red and blue programs side by side in the PNG.
  add_test(NAME multiview_png COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
ffmpeg -nostdin -v error -y -f lavfi -i color=red:size=320x240:rate=25 -f lavfi -i color=blue:size=320x240:rate=25 \
-t 10 -map 0:v -map 1:v -c:v mpeg2video -streamid 0:0x100 -streamid 1:0x200 -f mpegts $d/s.ts; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:multiview> $d/s.ts 100:101 200:201 --png $d/p.png; \
test \"$(convert $d/p.png -format '%[fx:p{160,120}.r>0.8 && p{160,120}.b<0.2 && p{480,120}.b>0.8 && p{480,120}.r<0.2]' info:)\" = 1")
  set_tests_properties(multiview_png PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
  # A broadcast's time stamps, hours from zero and wrapping a moment in: both pictures still show.
  add_test(NAME multiview_broadcast_times COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
ffmpeg -nostdin -v error -y -f lavfi -i color=red:size=320x240:rate=25 -f lavfi -i color=blue:size=320x240:rate=25 \
-t 10 -map 0:v -map 1:v -c:v mpeg2video -streamid 0:0x100 -streamid 1:0x200 -output_ts_offset 95442 -f mpegts $d/s.ts; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:multiview> $d/s.ts 100:101 200:201 --png $d/p.png; \
test \"$(convert $d/p.png -format '%[fx:p{160,120}.r>0.8 && p{480,120}.b>0.8]' info:)\" = 1")
  set_tests_properties(multiview_broadcast_times PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
endif()
if(CORVEXA_BUILD_TESTS AND TARGET plat_present)
  # On a virtual X display: the screen presenter shows both chains' pictures in the one window.
  add_test(NAME multiview_xvfb_screenshot COMMAND ${CMAKE_CURRENT_LIST_DIR}/multiview_xvfb_test.sh $<TARGET_FILE:multiview>)
  set_tests_properties(multiview_xvfb_screenshot PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
