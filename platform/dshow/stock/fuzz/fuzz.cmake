# Fuzz target of the demultiplexer's input path, on the shared runner (cmake/corvexa.cmake). The
# seeds come from platform/mpegts/fuzz/make_seeds.py.
corvexa_fuzz(fuzz_demux SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_demux.cpp LIBS plat_dshow plat_dshow_testing
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/demux)
