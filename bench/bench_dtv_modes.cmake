# The digital object's RecordMode (program-stream branch) + CloseVideo against the same topology
# built directly: a guard on the mode's own cost.
corvexa_bench(bench_dtv_modes SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_dtv_modes.cpp
              LIBS graph_digital outside_decoders outside_encoders outside_makerfilters plat_dshow_render plat_dshow)
