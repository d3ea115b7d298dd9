# Each virtual card's program scan and band sweep through the scan pages and the broker's graph
# objects on the virtual clock, against the lock waits the scan cannot do without.
corvexa_bench(bench_scan SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_scan.cpp
              LIBS player_pages_scan player_device_broker_rig player_device_control player_device_variants GraphMaster Volutrix
                   outside_makerfilters outside_encoders outside_decoders outside_psiparser outside_tsdump outside_waveeffect
                   deviceapi_core analogdevice_core plat_analog plat_bda plat_dshow plat_dshow_render plat_udev plat_user
                   plat_com plat_win32)
if(TARGET bench_scan)
  # The sample multiplexes come with the whole build (target sample_muxes).
  add_dependencies(bench_scan Q410Graph Tessera app_folder)
  target_compile_definitions(bench_scan PRIVATE Q410GRAPH_MODULE="$<TARGET_FILE:Q410Graph>"
    TESSERA_MODULE="$<TARGET_FILE:Tessera>" TESSERA_MODELS="${CMAKE_SOURCE_DIR}/data/tessera_models.xml"
    NATIVE_FOLDER="${CMAKE_SOURCE_DIR}/data/native/" SKIN_APP_FOLDER="${CORVEXA_APP_FOLDER}")
endif()
