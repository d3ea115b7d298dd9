# The maker's decoders in a graph (file source -> demultiplexer -> decoders -> null renderers,
# unpaced) against `ffmpeg -threads N -i FILE -f null -` on the same 1080p H.264 and MPEG-2 files.
corvexa_bench(bench_decoders SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_decoders.cpp
              LIBS outside_decoders plat_dshow)
