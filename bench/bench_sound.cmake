# The sound path's cost: a service's sound through demultiplexer, audio decoder, audio renderer and
# the SDL output against `ffplay -nodisp` on the same stream and PID, both on SDL's disk driver,
# CPU per second of sound, runs alternated.
corvexa_bench(bench_sound SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_sound.cpp
              LIBS outside_decoders plat_dshow plat_dshow_render)
