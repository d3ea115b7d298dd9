# Fuzz target for the stored formats read from disk (stub files and backing files), on the shared
# runner (cmake/corvexa.cmake): it runs its corpus in every test build and fuzzes with clang.
corvexa_fuzz(fuzz_sbe_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sbe_files.cpp LIBS plat_dshow_sbe
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)
