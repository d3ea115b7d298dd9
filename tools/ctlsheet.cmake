# One source per family of controls (tools/ctlsheet_*.cpp), each linking its control library.
add_executable(ctlsheet ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_sheet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_basic.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_guide.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_tree.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_combo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_lists.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_menus.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_calendar.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_bars.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_boxes.cpp
  # families end
  )
target_link_libraries(ctlsheet PRIVATE tool_args plat_gdi plat_mfc_ui plat_win32
  player_ui_controls_basic
  player_ui_controls_guide
  player_ui_controls_tree
  player_ui_controls_combo
  player_ui_controls_lists
  player_ui_controls_menus
  player_ui_controls_calendar
  player_ui_controls_bars
  player_ui_controls_boxes
  # libraries end
  )
# --epg runs the device layer on the virtual tuner over a multiplex it makes with
# make_sample_muxes.py (the section builder is found as make_sample_muxes.cmake finds it).
target_sources(ctlsheet PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ctlsheet_epg.cpp)
target_link_libraries(ctlsheet PRIVATE tool_console player_device_broker_rig deviceapi_core player_device_control player_device_variants GraphMaster Volutrix
                      outside_makerfilters outside_decoders outside_psiparser outside_tsdump outside_waveeffect
                      analogdevice_core plat_analog plat_bda plat_dshow plat_dshow_render plat_user plat_com)
add_dependencies(ctlsheet Q410Graph Tessera)
find_package(Python3 COMPONENTS Interpreter QUIET)
pkg_check_modules(CTLSHEET_SI QUIET libdvbpsi gstreamer-mpegts-1.0)
if(CTLSHEET_SI_FOUND)
  set(ctlsheet_si "$<TARGET_FILE:si_sections>")
  add_dependencies(ctlsheet si_sections)
else()
  set(ctlsheet_si "")
endif()
target_compile_definitions(ctlsheet PRIVATE Q410GRAPH_MODULE="$<TARGET_FILE:Q410Graph>"
  TESSERA_MODULE="$<TARGET_FILE:Tessera>" TESSERA_MODELS="${CMAKE_SOURCE_DIR}/data/tessera_models.xml"
  CTLSHEET_SI_SECTIONS="${ctlsheet_si}" CTLSHEET_PYTHON="${Python3_EXECUTABLE}"
  CTLSHEET_MAKE_MUXES="${CMAKE_CURRENT_SOURCE_DIR}/make_sample_muxes.py")
find_program(CTLSHEET_FFMPEG ffmpeg)
if(CORVEXA_BUILD_TESTS AND CTLSHEET_SI_FOUND AND CTLSHEET_FFMPEG AND Python3_FOUND)
  # As a new user tries it: a multiplex made for now, its guide collected by the device layer and
  # the grid walked to an event on another channel, which Return opens.
  add_test(NAME ctlsheet_epg_walks_the_collected_guide COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
$<TARGET_FILE:ctlsheet> --epg $d > $d/out.txt; cat $d/out.txt; \
test $(ls $d/epg_*.png | wc -l) -eq 9; grep -q 'step 1 right: .* [0-9][0-9]:[0-9][0-9]-' $d/out.txt; \
grep -q 'step 8 return: .*(opened)' $d/out.txt; ! grep -q ': 0 event(s)' $d/out.txt")
  set_tests_properties(ctlsheet_epg_walks_the_collected_guide PROPERTIES TIMEOUT 180
    ENVIRONMENT "CORVEXA_HEADLESS=1;CORVEXA_APP_DIR=${CORVEXA_APP_FOLDER};ASAN_OPTIONS=detect_leaks=0")
endif()
