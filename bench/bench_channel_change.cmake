# Scan tune and channel change on the paced virtual tuner against the stream's own table and
# random-access distances; zaps across codecs, sizes and multiplexes on streams made by
# tools/make_far_clock_mux.py.
corvexa_bench(bench_channel_change SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_channel_change.cpp
              LIBS graph_digital outside_decoders outside_makerfilters outside_psiparser outside_tsdump plat_bda
                   plat_dshow_render plat_dshow)
target_compile_definitions(bench_channel_change PRIVATE CORVEXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
