# Fuzz target of the INI reader, on the shared runner (cmake/corvexa.cmake).
corvexa_fuzz(fuzz_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini.cpp LIBS player_base
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/ini)
# Stored registry values through the settings store's typed getters; seeds from make_seeds.py.
corvexa_fuzz(fuzz_registry SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_registry.cpp LIBS player_base
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/registry)
