corvexa_bench(bench_epg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_epg.cpp LIBS player_data)
