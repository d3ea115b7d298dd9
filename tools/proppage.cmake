# proppage CLSID [OUT.png]: shows a registered filter's property pages in their frame.
add_executable(proppage ${CMAKE_CURRENT_SOURCE_DIR}/proppage.cpp)
target_link_libraries(proppage PRIVATE plat_proppage plat_user plat_dshow_base plat_com plat_win32 tool_console)
if(TARGET plat_present)
  target_link_libraries(proppage PRIVATE plat_present)
  target_compile_definitions(proppage PRIVATE CORVEXA_HAVE_PRESENTER=1)
endif()
if(CORVEXA_BUILD_TESTS)
  add_test(NAME proppage_pictures COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/proppage_test.sh $<TARGET_FILE:proppage>
    $<TARGET_FILE:regsvr> $<TARGET_FILE:kbxts2> $<TARGET_FILE:kbxvchipd> $<TARGET_FILE:kbxfilesrc>)
  set_tests_properties(proppage_pictures PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
if(CORVEXA_BUILD_TESTS AND TARGET plat_present)
  add_test(NAME proppage_xvfb_screenshot COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/proppage_xvfb_test.sh
    $<TARGET_FILE:proppage> $<TARGET_FILE:regsvr> $<TARGET_FILE:kbxfilesrc>)
  set_tests_properties(proppage_xvfb_screenshot PROPERTIES TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1")
endif()
