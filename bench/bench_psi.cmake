# EIT and SDT sections per second: our collector and parsers against libdvbpsi on the same
# stream. libdvbpsi is linked into this benchmark only, as a yardstick.
pkg_check_modules(BENCH_DVBPSI IMPORTED_TARGET libdvbpsi)
if(BENCH_DVBPSI_FOUND)
  corvexa_bench(bench_psi SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_psi.cpp LIBS graph_psi outside_psiparser PkgConfig::BENCH_DVBPSI)
endif()
