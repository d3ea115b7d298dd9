# Fuzz target of the BMP reader on the shared runner (cmake/corvexa.cmake).
corvexa_fuzz(fuzz_gdi_bmp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bmp.cpp LIBS plat_gdi
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/bmp)
