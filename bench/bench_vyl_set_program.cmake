# A program change through the UI-side wrapper (CVylControl) against the digital graph object's
# own tune-to-first-picture, on the paced virtual tuner.
corvexa_bench(bench_vyl_set_program SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_vyl_set_program.cpp
              LIBS player_device_broker_rig player_device_control player_device_variants GraphMaster Volutrix graph_digital graph_core
                   outside_makerfilters outside_decoders outside_psiparser outside_tsdump outside_waveeffect
                   deviceapi_core analogdevice_core plat_analog plat_bda plat_dshow plat_dshow_render plat_udev plat_user plat_com
                   plat_win32)
if(TARGET bench_vyl_set_program)
  add_dependencies(bench_vyl_set_program Tessera)
  target_compile_definitions(bench_vyl_set_program PRIVATE TESSERA_MODULE="$<TARGET_FILE:Tessera>"
                             TESSERA_MODELS="${CMAKE_SOURCE_DIR}/data/tessera_models.xml")
endif()
