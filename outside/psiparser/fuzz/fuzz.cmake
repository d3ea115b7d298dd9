# Fuzz target of the section collector, on the shared runner (cmake/corvexa.cmake). The seeds
# come from platform/mpegts/fuzz/make_seeds.py.
corvexa_fuzz(fuzz_psiparser_collector SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_section_collector.cpp
  LIBS outside_psiparser CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/section_collector)
