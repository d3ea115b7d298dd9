corvexa_bench(bench_makerfilters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_makerfilters.cpp
  LIBS outside_makerfilters plat_dshow)
