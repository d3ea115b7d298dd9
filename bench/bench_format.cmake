corvexa_bench(bench_format SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_format.cpp LIBS plat_win32)
