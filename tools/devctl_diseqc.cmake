# devctl diseqc (built into devctl, see devctl.cmake): the switch port and the positioner's goto on
# the virtual DVB-S card, end to end, with ffprobe's program lists and the picture as oracles.
if(CORVEXA_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  add_test(NAME devctl_diseqc_switches_and_turns_the_dish
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/devctl_diseqc_test.py $<TARGET_FILE:devctl>
                   ${CMAKE_BINARY_DIR}/samples)
  # Skipped (77) where the samples cannot be made.
  set_tests_properties(devctl_diseqc_switches_and_turns_the_dish PROPERTIES TIMEOUT 240 FIXTURES_REQUIRED bda_samples
                       SKIP_RETURN_CODE 77 ENVIRONMENT "CORVEXA_HEADLESS=1")
endif()
