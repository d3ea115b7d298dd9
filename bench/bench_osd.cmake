corvexa_bench(bench_osd SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_osd.cpp LIBS player_ui_pages outside_makerfilters plat_user plat_gdi)
