corvexa_bench(bench_logging SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_logging.cpp LIBS player_base)
