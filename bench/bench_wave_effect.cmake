# The Wave Effect's processing (equaliser and analyser on) on 48 kHz stereo PCM against a plain
# copy of the same buffers.
corvexa_bench(bench_wave_effect SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_wave_effect.cpp LIBS outside_waveeffect)
