# Guide records per second: GetEPGServiceCountWEx over a 7-day schedule in the collector
# against libdvbpsi decoding the same sections with its EIT and descriptor decoders.
pkg_check_modules(BENCH_GUIDE_DVBPSI IMPORTED_TARGET libdvbpsi)
if(BENCH_GUIDE_DVBPSI_FOUND)
  corvexa_bench(bench_guide SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_guide.cpp
    LIBS graph_psi_guide outside_psiparser PkgConfig::BENCH_GUIDE_DVBPSI)
endif()
