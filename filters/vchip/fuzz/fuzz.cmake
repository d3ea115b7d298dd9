# Fuzz target of the XDS packet assembly and rating conversion, on the shared runner
# (cmake/corvexa.cmake). The seeds come from make_seeds.py.
corvexa_fuzz(fuzz_vchip_xds SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_xds.cpp LIBS kbxvchipd_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/xds)
