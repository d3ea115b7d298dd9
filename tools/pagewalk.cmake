# pagewalk SCRIPT OUT_DIR | --all OUT_DIR: the page framework walked on its test frame with the
# staged skin, a PNG and a line per step; contact sheets of every factory page.
add_executable(pagewalk ${CMAKE_CURRENT_LIST_DIR}/pagewalk.cpp)
target_link_libraries(pagewalk PRIVATE player_ui_pages player_pages_settings_general tool_args plat_gdi plat_user plat_win32)
add_dependencies(pagewalk app_folder)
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
endif()
if(CORVEXA_BUILD_TESTS AND TARGET plat_present)
  # On a virtual X display the walk shows in the presenter's window.
  add_test(NAME pagewalk_xvfb_screenshot COMMAND ${CMAKE_CURRENT_LIST_DIR}/pagewalk_xvfb_test.sh $<TARGET_FILE:pagewalk>
    ${CORVEXA_APP_FOLDER})
  set_tests_properties(pagewalk_xvfb_screenshot PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
