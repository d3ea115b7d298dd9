# The mixer's item store is internal to outside_makerfilters: the bench compiles it in.
corvexa_bench(bench_osd SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_osd.cpp ${CMAKE_SOURCE_DIR}/outside/makerfilters/osd_mixer.cpp
              LIBS player_ui_pages plat_dshow plat_user plat_gdi)
