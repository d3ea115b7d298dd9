corvexa_bench(bench_device_states SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_device_states.cpp
              LIBS player_device_broker_rig player_device GraphMaster Volutrix outside_makerfilters outside_decoders outside_psiparser outside_tsdump
              outside_waveeffect deviceapi_core analogdevice_core plat_analog plat_bda plat_dshow plat_dshow_render plat_udev plat_user
              plat_com plat_win32)
if(TARGET bench_device_states)
  add_dependencies(bench_device_states Q410Graph Tessera)
  target_compile_definitions(bench_device_states PRIVATE Q410GRAPH_MODULE="$<TARGET_FILE:Q410Graph>"
                             TESSERA_MODULE="$<TARGET_FILE:Tessera>")
endif()
