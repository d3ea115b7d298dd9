# atvctl: the graph library's analog object on the virtual analog card (or a video4linux node),
# headless: preview, run, tune, close; the picture as PNG.
pkg_check_modules(ATVCTL_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(atvctl ${CMAKE_CURRENT_LIST_DIR}/atvctl.cpp ${CMAKE_CURRENT_LIST_DIR}/atvctl_record.cpp)
target_link_libraries(atvctl PRIVATE graph_analog analogdevice_core outside_makerfilters outside_encoders plat_dshow plat_dshow_record plat_dshow_render
                      plat_analog PkgConfig::ATVCTL_PIXBUF)
if(CORVEXA_BUILD_TESTS)
  # Preview as a person starts it, headless: the virtual card's picture at the standard's size
  # saved as PNG (ffprobe reads it), the tone on the audio renderer, the graph emptied at close.
  # Unpaced: under the sanitizers a frame takes longer than its period and the renderer would
  # drop every one as late.
  add_test(NAME atvctl_preview COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> --unpaced --sound --seconds 1 --png $d/p.png > $d/out; cat $d/out; \
grep -q 'picture: 720x480' $d/out; grep -q 'sound: WaveOut Audio Render' $d/out; grep -q 'graph empty' $d/out; \
test \"$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 $d/p.png)\" = 720,480; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:atvctl> --unpaced --pal --seconds 0 > $d/pal; grep -q 'picture: 720x576' $d/pal")
  set_tests_properties(atvctl_preview PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
  # Every record format through RecordMode, read back by ffprobe (streams, sizes, length), the
  # tone and the moving picture, and a recording cut by the record timer.
  foreach(standard ntsc pal)
    add_test(NAME atvctl_record_${standard}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/atvctl_record_test.sh $<TARGET_FILE:atvctl> ${standard})
    set_tests_properties(atvctl_record_${standard} PROPERTIES TIMEOUT 600)
  endforeach()
endif()
