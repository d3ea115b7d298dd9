corvexa_bench(bench_scrambler SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_scrambler.cpp LIBS player_base)
