corvexa_bench(bench_filesource SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_filesource.cpp
  LIBS kbxfilesrc_core plat_dshow)
