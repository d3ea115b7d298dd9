corvexa_bench(bench_filesource
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_filesource.cpp
          ${CMAKE_SOURCE_DIR}/filters/filesource/TsFileSource.cpp
          ${CMAKE_SOURCE_DIR}/filters/filesource/TsFileStream.cpp
  LIBS plat_dshow plat_com plat_win32)
