# The digital object's PreviewMode and RecordMode (+ CloseVideo) against the same topologies built directly.
corvexa_bench(bench_digital SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_digital.cpp
              LIBS graph_digital outside_decoders outside_encoders outside_makerfilters plat_dshow_render plat_dshow)
