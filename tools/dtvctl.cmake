# dtvctl --card N [--program N] [--png OUT.png]: the digital graph object on a (virtual) card:
# initialise, tune, map a program, preview and run, with the filters and renderer counts;
# dtvctl record|timeshift|net: the other modes on the same program.
pkg_check_modules(DTVCTL_AV REQUIRED IMPORTED_TARGET libavcodec libavutil)
add_executable(dtvctl ${CMAKE_CURRENT_LIST_DIR}/dtvctl.cpp ${CMAKE_CURRENT_LIST_DIR}/dtvctl_modes.cpp
               ${CMAKE_CURRENT_LIST_DIR}/png_snapshot.cpp)
target_link_libraries(dtvctl PRIVATE graph_digital outside_decoders outside_makerfilters outside_psiparser outside_tsdump
                      outside_waveeffect outside_encoders outside_sbeplayback kbxts2_core deviceapi_core tessera_core
                      plat_dshow_record plat_dshow_render
                      plat_bda plat_dshow PkgConfig::DTVCTL_AV tool_console)
if(CORVEXA_BUILD_TESTS)
  add_test(NAME dtvctl_plays_three_services COMMAND ${CMAKE_CURRENT_LIST_DIR}/dtvctl_test.sh $<TARGET_FILE:dtvctl>)
  set_tests_properties(dtvctl_plays_three_services PROPERTIES TIMEOUT 180)
  # Record, time-shift and network modes as three entries that run side by side.
  foreach(mode record timeshift net)
    add_test(NAME dtvctl_modes_write_what_ffprobe_reads_${mode}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/dtvctl_modes_test.sh $<TARGET_FILE:dtvctl> ${mode})
    set_tests_properties(dtvctl_modes_write_what_ffprobe_reads_${mode} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
# The scan tune of every sample multiplex against ffprobe, the DVB-S blind scan and the cable
# plans; the samples come from the bda_sample_muxes fixture.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(CORVEXA_BUILD_TESTS AND Python3_FOUND)
  add_test(NAME dtvctl_scans_every_card
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/dtvctl_scan_test.py $<TARGET_FILE:dtvctl>
                   ${CMAKE_BINARY_DIR}/samples)
  # Skipped (77) where the samples cannot be made.
  set_tests_properties(dtvctl_scans_every_card PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED bda_samples
                       SKIP_RETURN_CODE 77)
endif()
if(CORVEXA_BUILD_TESTS)
  # One entry per part, each with its own multiplexes, so they run side by side.
  foreach(part switch teletext subtitles captions subprograms)
    add_test(NAME dtvctl_switches_and_shows_data_services_${part}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/dtvctl_features_test.sh $<TARGET_FILE:dtvctl> ${part})
    set_tests_properties(dtvctl_switches_and_shows_data_services_${part} PROPERTIES TIMEOUT 240)
  endforeach()
endif()
