# The digital object's PreviewMode + CloseVideo against the same topology built directly.
corvexa_bench(bench_digital SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_digital.cpp
              LIBS graph_digital outside_decoders plat_dshow_render plat_dshow)
