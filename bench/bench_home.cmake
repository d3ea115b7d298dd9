corvexa_bench(bench_home SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_home.cpp LIBS player_pages_media player_ui_pages player_base plat_user plat_gdi)
