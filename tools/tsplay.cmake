# tsplay: plays a transport-stream file or a virtual channel in a window with sound, or writes
# one decoded picture as PNG.
pkg_check_modules(TSPLAY_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
add_executable(tsplay ${CMAKE_CURRENT_LIST_DIR}/tsplay.cpp ${CMAKE_CURRENT_LIST_DIR}/tsplay_timeshift.cpp ${CMAKE_CURRENT_LIST_DIR}/png_snapshot.cpp)
target_link_libraries(tsplay PRIVATE plat_dshow plat_dshow_render plat_present plat_user plat_bda outside_decoders outside_sbeplayback graph_psi
                      PkgConfig::TSPLAY_AV tool_console)
target_compile_definitions(tsplay PRIVATE CORVEXA_SAMPLE_MUXES="${CMAKE_BINARY_DIR}/samples")
if(CORVEXA_BUILD_TESTS)
  # The whole chain as a person starts it, headless: an ffmpeg-made stream to a PNG of its first
  # picture, which ffprobe must read as a 320x240 image.
  add_test(NAME tsplay_png COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
ffmpeg -v error -y -f lavfi -i testsrc=duration=1:size=320x240:rate=25 -c:v mpeg2video -f mpegts $d/s.ts; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:tsplay> $d/s.ts --png $d/p.png; \
test \"$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 $d/p.png)\" = 320,240")
  set_tests_properties(tsplay_png PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
  # Time-shift as a person tries it, headless: a live virtual channel into the stream-buffer
  # engine, played back by the playback object while recording, paused, resumed behind live,
  # sought back; ffprobe must find both streams in the recording and its length.
  add_test(NAME tsplay_timeshift COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d CORVEXA_VIRTUAL_TUNERS=${CMAKE_BINARY_DIR}/samples/virtual_tuners.xml \
$<TARGET_FILE:tsplay> --card 0 --channel 0 --timeshift $d/shift --quick 2>$d/log || { cat $d/log; exit 1; }; cat $d/log; \
grep -q 'behind live' $d/log; \
test \"$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 $d/shift/recording.ts | cut -d, -f1 | grep . | sort -u | tr '\\n' ' ')\" = 'audio video '; \
ffprobe -v error -show_entries format=duration -of csv=p=0 $d/shift/recording.ts | awk '{ exit !($1 >= 3) }'")
  set_tests_properties(tsplay_timeshift PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1"
    FIXTURES_REQUIRED bda_samples)
endif()
if(CORVEXA_BUILD_TESTS AND TARGET plat_present)
  # The window on a virtual X display: the screen presenter shows the picture drawn into it.
  add_test(NAME tsplay_xvfb_screenshot COMMAND ${CMAKE_CURRENT_LIST_DIR}/tsplay_xvfb_test.sh $<TARGET_FILE:tsplay>)
  set_tests_properties(tsplay_xvfb_screenshot PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
