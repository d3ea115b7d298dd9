# A 200 MB multiplex from the virtual tuner (unpaced) into the demultiplexer, against a plain
# read of the same file.
corvexa_bench(bench_bda SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_bda.cpp LIBS plat_bda plat_dshow)
