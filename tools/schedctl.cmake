# schedctl: the player's schedules through the scheduler service's client; due ones recorded
# through the device layer (devctl's session: lists, tuning, recording).
pkg_check_modules(SCHEDCTL_AV REQUIRED IMPORTED_TARGET libavutil)
add_executable(schedctl ${CMAKE_CURRENT_LIST_DIR}/schedctl.cpp ${CMAKE_CURRENT_LIST_DIR}/devctl_session.cpp)
target_link_libraries(schedctl PRIVATE player_tv_schedule player_device_broker_rig deviceapi_core PkgConfig::SCHEDCTL_AV player_device_control
                      player_device_variants GraphMaster Volutrix outside_makerfilters outside_encoders plat_dshow_record
                      outside_decoders outside_psiparser outside_tsdump outside_waveeffect analogdevice_core plat_analog
                      plat_bda plat_dshow plat_dshow_render plat_udev plat_user plat_com plat_win32 tool_console)
add_dependencies(schedctl Q410Graph Tessera ZelkScheduleService)
target_compile_definitions(schedctl PRIVATE Q410GRAPH_MODULE="$<TARGET_FILE:Q410Graph>"
                           TESSERA_MODULE="$<TARGET_FILE:Tessera>"
                           TESSERA_MODELS="${CMAKE_SOURCE_DIR}/data/tessera_models.xml")
if(CORVEXA_BUILD_TESTS)
  # As a new user: a card scanned, a schedule added a few seconds ahead, nothing watching; the
  # service starts "schedctl --scheduled", which records it (capped to about 2 s), read by ffprobe.
  add_test(NAME schedctl_records_a_schedule_the_service_fires
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/schedctl_test.sh $<TARGET_FILE:schedctl> $<TARGET_FILE:devctl>
                   $<TARGET_FILE:ZelkScheduleService>)
  set_tests_properties(schedctl_records_a_schedule_the_service_fires PROPERTIES TIMEOUT 180
    ENVIRONMENT "CORVEXA_HEADLESS=1;SCHEDCTL_SECONDS=2")
endif()
