# The analog object's time-shift and network modes against the same topology built directly, and
# a seek over the stream buffer against one GOP of the encoder.
corvexa_bench(bench_analog_timeshift SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_analog_timeshift.cpp
              LIBS graph_analog analogdevice_core outside_makerfilters outside_encoders outside_decoders
                   outside_sbeplayback plat_dshow plat_dshow_render plat_analog)
