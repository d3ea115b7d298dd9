corvexa_bench(bench_page_osd SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_page_osd.cpp LIBS player_ui_pages plat_msxml plat_user plat_gdi)
