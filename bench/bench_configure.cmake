corvexa_bench(bench_configure SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_configure.cpp LIBS player_base)
