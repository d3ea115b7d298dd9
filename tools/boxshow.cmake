# boxshow: the skinned message box as the main window shows it, on screen or as a PNG of the screen.
add_executable(boxshow ${CMAKE_CURRENT_SOURCE_DIR}/boxshow.cpp)
target_link_libraries(boxshow PRIVATE player_ui_controls_boxes tool_args plat_gdi plat_mfc_ui plat_user plat_win32)
add_dependencies(boxshow app_folder)
if(TARGET plat_present)
  target_link_libraries(boxshow PRIVATE plat_present)
  target_compile_definitions(boxshow PRIVATE CORVEXA_HAVE_PRESENTER=1)
endif()
if(CORVEXA_BUILD_TESTS AND TARGET plat_present)
  # On a virtual X display the presenter shows the box exactly as the headless screen holds it.
  add_test(NAME boxshow_xvfb_screenshot COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/boxshow_xvfb_test.sh
    $<TARGET_FILE:boxshow> ${CORVEXA_APP_FOLDER})
  set_tests_properties(boxshow_xvfb_screenshot PROPERTIES TIMEOUT 180
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
