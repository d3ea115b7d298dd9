corvexa_bench(bench_sbe SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_sbe.cpp
  LIBS plat_dshow_sbe plat_dshow)
