corvexa_bench(bench_timeshift
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_timeshift.cpp
          ${CMAKE_SOURCE_DIR}/filters/timeshift/ZelkTimeShifter.cpp
          ${CMAKE_SOURCE_DIR}/filters/timeshift/TSPacketSplitter.cpp
  LIBS plat_dshow plat_com plat_win32)
