corvexa_bench(bench_pages SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_pages.cpp LIBS player_ui_pages plat_msxml plat_user plat_gdi)
