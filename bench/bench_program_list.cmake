corvexa_bench(bench_program_list SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_program_list.cpp LIBS player_data)
