# Decoder switch on the paced virtual tuner against the services' I-frame distance (ratio printed).
corvexa_bench(bench_decoder_switch SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_decoder_switch.cpp
              LIBS graph_digital outside_decoders outside_makerfilters outside_psiparser outside_tsdump outside_waveeffect
                   plat_dshow_render plat_bda plat_dshow)
