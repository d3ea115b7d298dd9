# Transport stream through file source -> demultiplexer -> null renderers, against a plain
# read and against ffmpeg's stream copy of the same file.
corvexa_bench(bench_graph SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_graph.cpp LIBS plat_dshow)
