corvexa_bench(bench_ui_lists SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ui_lists.cpp LIBS player_ui_controls_lists)
