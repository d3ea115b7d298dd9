# pagewalk SCRIPT OUT_DIR | --all OUT_DIR: the page framework walked on its test frame with the
# staged skin, a PNG and a line per step; contact sheets of every factory page.
# --device virtual: the device layer on the broker's virtual cards, as devctl starts it.
pkg_check_modules(PAGEWALK_AV REQUIRED IMPORTED_TARGET libavutil)
add_executable(pagewalk ${CMAKE_CURRENT_LIST_DIR}/pagewalk.cpp ${CMAKE_CURRENT_LIST_DIR}/pagewalk_device.cpp ${CMAKE_SOURCE_DIR}/player/shell/video/vyl_page_device.cpp
               ${CMAKE_CURRENT_LIST_DIR}/devctl_session.cpp ${CMAKE_CURRENT_LIST_DIR}/devctl_preview.cpp)
target_link_libraries(pagewalk PRIVATE player_pages_media player_pages_settings_general player_pages_settings_av player_pages_scan player_pages_scan_dish player_pages_scan_wizard player_pages_tv_watch player_pages_tv_guide player_ui_pages tool_args player_device_broker_rig deviceapi_core PkgConfig::PAGEWALK_AV
                      player_device_control player_device_variants GraphMaster Volutrix outside_makerfilters
                      outside_encoders plat_dshow_record outside_decoders outside_psiparser outside_tsdump
                      outside_waveeffect analogdevice_core plat_analog plat_bda plat_dshow plat_dshow_render plat_udev
                      plat_com plat_gdi plat_user plat_win32)
add_dependencies(pagewalk app_folder Q410Graph Tessera)
target_compile_definitions(pagewalk PRIVATE Q410GRAPH_MODULE="$<TARGET_FILE:Q410Graph>"
                           TESSERA_MODULE="$<TARGET_FILE:Tessera>"
                           TESSERA_MODELS="${CMAKE_SOURCE_DIR}/data/tessera_models.xml")
if(TARGET plat_present)
  target_link_libraries(pagewalk PRIVATE plat_present)
  target_compile_definitions(pagewalk PRIVATE CORVEXA_HAVE_PRESENTER=1)
endif()
if(CORVEXA_BUILD_TESTS)
  # A walk as a person would make it, headless: forward, back, sideways, home and a wizard.
  add_test(NAME pagewalk_script COMMAND ${CMAKE_CURRENT_LIST_DIR}/pagewalk_test.sh $<TARGET_FILE:pagewalk>
    ${CORVEXA_APP_FOLDER})
  set_tests_properties(pagewalk_script PROPERTIES TIMEOUT 120
    ENVIRONMENT "CORVEXA_HEADLESS=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
  # The on-screen displays and a popup menu on the virtual clock.
  add_test(NAME pagewalk_osd_and_menus COMMAND ${CMAKE_CURRENT_LIST_DIR}/pagewalk_osd_test.sh $<TARGET_FILE:pagewalk>
    ${CORVEXA_APP_FOLDER})
  set_tests_properties(pagewalk_osd_and_menus PROPERTIES TIMEOUT 120
    ENVIRONMENT "CORVEXA_HEADLESS=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
  # The same on the device layer over the virtual cards, against ffprobe's reading of the stream.
  find_program(PAGEWALK_FFPROBE ffprobe)
  if(PAGEWALK_FFPROBE)
    add_test(NAME pagewalk_virtual_device COMMAND ${CMAKE_CURRENT_LIST_DIR}/pagewalk_device_test.sh $<TARGET_FILE:pagewalk>
      ${CORVEXA_APP_FOLDER} ${CMAKE_BINARY_DIR}/samples)
    set_tests_properties(pagewalk_virtual_device PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED bda_samples
      ENVIRONMENT "CORVEXA_HEADLESS=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endif()
if(CORVEXA_BUILD_TESTS AND TARGET plat_present)
  # On a virtual X display the walk shows in the presenter's window.
  add_test(NAME pagewalk_xvfb_screenshot COMMAND ${CMAKE_CURRENT_LIST_DIR}/pagewalk_xvfb_test.sh $<TARGET_FILE:pagewalk>
    ${CORVEXA_APP_FOLDER})
  set_tests_properties(pagewalk_xvfb_screenshot PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
