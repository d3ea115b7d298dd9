# Fuzz target of the time-shift packet splitter, on the shared runner (cmake/corvexa.cmake). The
# seeds come from platform/mpegts/fuzz/make_seeds.py.
corvexa_fuzz(fuzz_timeshift_splitter SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_splitter.cpp LIBS kbxts2_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/splitter)
