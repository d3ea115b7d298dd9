pkg_check_modules(BENCH_PIXMAN IMPORTED_TARGET pixman-1)
if(BENCH_PIXMAN_FOUND)
  corvexa_bench(bench_gdi SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_gdi.cpp LIBS plat_gdi PkgConfig::BENCH_PIXMAN)
endif()
