# scan_seen_test(NAME FILES ... [LIBS ...] [DEPENDS ...] [DEFINES ...] [TIMEOUT s]): a scan test
# through the real device layer on the broker's virtual cards, on the shared fixture
# (scan_seen_fixture.h); made only where ffprobe reads the cards' multiplexes.
function(scan_seen_test name)
  cmake_parse_arguments(S "" "TIMEOUT" "FILES;LIBS;DEPENDS;DEFINES" ${ARGN})
  find_program(SCAN_SEEN_FFPROBE ffprobe)
  if(NOT SCAN_SEEN_FFPROBE)
    return()
  endif()
  if(NOT S_TIMEOUT)
    set(S_TIMEOUT 240)
  endif()
  set(fixture ${CMAKE_SOURCE_DIR}/player/pages/scan/tests)
  corvexa_ui_test(${name} LIBS ${S_LIBS} player_pages_scan volutrix_testing player_device_broker_rig
    player_device_control player_device_variants player_device player_data GraphMaster Volutrix outside_makerfilters
    outside_encoders outside_decoders outside_psiparser outside_tsdump outside_waveeffect deviceapi_core analogdevice_core
    plat_analog plat_bda plat_dshow plat_dshow_render plat_udev plat_user plat_com plat_win32 plat_testing
    player_ui_pages_testing FILES ${S_FILES} ${fixture}/scan_seen_fixture.cpp ${fixture}/scan_fixture.cpp ${fixture}/simulated_tuner.cpp)
  add_dependencies(${name} Q410Graph Tessera ${S_DEPENDS})
  target_compile_definitions(${name} PRIVATE Q410GRAPH_MODULE="$<TARGET_FILE:Q410Graph>"
    TESSERA_MODULE="$<TARGET_FILE:Tessera>" TESSERA_MODELS="${CMAKE_SOURCE_DIR}/data/tessera_models.xml"
    CORVEXA_SAMPLE_MUXES="${CMAKE_BINARY_DIR}/samples" NATIVE_FOLDER="${CMAKE_SOURCE_DIR}/data/native/"
    FFPROBE="${SCAN_SEEN_FFPROBE}" ${S_DEFINES})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${S_TIMEOUT} FIXTURES_REQUIRED "ui_locales;bda_samples")
endfunction()
