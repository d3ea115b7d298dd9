# A 200 MB MPEG-2 program stream through the demultiplexer's program-stream pins (made by the
# stock catalogue) to null renderers, unpaced, against ffmpeg's stream copy of the same file.
corvexa_bench(bench_program_stream SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_program_stream.cpp
              LIBS graph_core plat_dshow)
