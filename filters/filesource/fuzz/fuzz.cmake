# Fuzz target of the file source's packet resync, on the shared runner (cmake/corvexa.cmake). The
# seeds come from platform/mpegts/fuzz/make_seeds.py.
corvexa_fuzz(fuzz_filesource_sync SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_packet_sync.cpp LIBS plat_mpegts
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/packet_sync)
