corvexa_bench(bench_timeshift SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_timeshift.cpp
  LIBS kbxts2_core plat_dshow)
