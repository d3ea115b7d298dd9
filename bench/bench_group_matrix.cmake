corvexa_bench(bench_group_matrix SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_group_matrix.cpp LIBS
  player_pages_settings_general player_data)
