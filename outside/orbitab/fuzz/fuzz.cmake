# Fuzz target of the satellite-list reader (INI tables, satellite XML, .sdx service lists).
corvexa_fuzz(fuzz_orbitab_sat_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sat_list.cpp LIBS orbitab_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/satlist)
