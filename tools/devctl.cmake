# devctl: the player's device layer on the broker's (virtual) cards: list, scan, preview, record
# and the guide cache.
pkg_check_modules(DEVCTL_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
add_executable(devctl ${CMAKE_CURRENT_LIST_DIR}/devctl.cpp ${CMAKE_CURRENT_LIST_DIR}/devctl_session.cpp ${CMAKE_CURRENT_LIST_DIR}/devctl_diseqc.cpp
               ${CMAKE_CURRENT_LIST_DIR}/devctl_player.cpp ${CMAKE_CURRENT_LIST_DIR}/png_snapshot.cpp
               ${CMAKE_CURRENT_LIST_DIR}/devctl_preview.cpp)
target_link_libraries(devctl PRIVATE player_device_broker_rig deviceapi_core PkgConfig::DEVCTL_AV player_device_control player_device_variants GraphMaster Volutrix
                      outside_makerfilters outside_encoders plat_dshow_record outside_decoders outside_psiparser outside_tsdump
                      outside_waveeffect analogdevice_core plat_analog plat_bda plat_dshow plat_dshow_render plat_present
                      plat_udev plat_user plat_com plat_win32 tool_console)
add_dependencies(devctl Q410Graph Tessera)
target_compile_definitions(devctl PRIVATE Q410GRAPH_MODULE="$<TARGET_FILE:Q410Graph>"
                           TESSERA_MODULE="$<TARGET_FILE:Tessera>"
                           TESSERA_MODELS="${CMAKE_SOURCE_DIR}/data/tessera_models.xml")
if(CORVEXA_BUILD_TESTS)
  # The layer starts on the broker's cards and ends cleanly, writing the guide cache that a new
  # process reads back.
  add_test(NAME devctl_list_and_epg COMMAND sh -c "set -e; d=$(mktemp -d); trap 'rm -rf $d' EXIT; \
CORVEXA_HOME=$d HOME=$d XDG_RUNTIME_DIR=$d $<TARGET_FILE:devctl> --list | grep -q 'device(s)'; test -f $d/epg.dat; \
CORVEXA_HOME=$d HOME=$d $<TARGET_FILE:devctl> epg")
  set_tests_properties(devctl_list_and_epg PROPERTIES TIMEOUT 120 ENVIRONMENT "CORVEXA_HEADLESS=1")
  # A multiplex without a NIT scans to the programs ffprobe finds.
  add_test(NAME devctl_scans_a_multiplex_without_nit COMMAND ${CMAKE_CURRENT_LIST_DIR}/devctl_nonit_test.sh $<TARGET_FILE:devctl>)
  set_tests_properties(devctl_scans_a_multiplex_without_nit PROPERTIES TIMEOUT 120)
  # The DVB-S card's scan: every transponder its LNB and switch reach, and a "no lock".
  add_test(NAME devctl_dvbs_scan_finds_every_transponder
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/devctl_dvbs_scan_test.sh $<TARGET_FILE:devctl> ${CMAKE_BINARY_DIR}/samples)
  set_tests_properties(devctl_dvbs_scan_finds_every_transponder PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED bda_samples)
endif()
# As a new user tries it on multiplexes made for the run: list, scan against ffprobe, preview
# (snapshot against the program's frames), record read by ffprobe, and the guide cache against
# psidump's EIT, on the DVB-T and ATSC cards.
find_package(Python3 COMPONENTS Interpreter QUIET)
find_program(DEVCTL_FFMPEG ffmpeg)
# The section builder (si_sections, make_sample_muxes.cmake) is made where these are found.
pkg_check_modules(DEVCTL_SI QUIET libdvbpsi gstreamer-mpegts-1.0)
if(CORVEXA_BUILD_TESTS AND Python3_FOUND AND DEVCTL_FFMPEG AND DEVCTL_SI_FOUND)
  add_test(NAME devctl_scans_previews_records_and_keeps_the_guide
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/devctl_test.py $<TARGET_FILE:devctl>
                   $<TARGET_FILE:psidump> $<TARGET_FILE:si_sections>)
  set_tests_properties(devctl_scans_previews_records_and_keeps_the_guide PROPERTIES TIMEOUT 300)
endif()
if(CORVEXA_BUILD_TESTS AND TARGET plat_present)
  # On a virtual X display: the preview's picture in the player's video window, by screenshot.
  add_test(NAME devctl_preview_xvfb_screenshot
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/devctl_xvfb_test.sh $<TARGET_FILE:devctl> ${CMAKE_BINARY_DIR}/samples)
  set_tests_properties(devctl_preview_xvfb_screenshot PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED bda_samples
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
if(CORVEXA_BUILD_TESTS AND Python3_FOUND AND DEVCTL_FFMPEG)
  # Each virtual card through the player's wrapper as the main window drives it: analog inputs by
  # their listed numbers, time-shift, a card plugged in again, the T/C stick's cable scan.
  add_test(NAME devctl_drives_the_cards_as_the_player
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/devctl_player_test.py $<TARGET_FILE:devctl>
                   ${CMAKE_BINARY_DIR}/samples)
  set_tests_properties(devctl_drives_the_cards_as_the_player PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED bda_samples)
endif()
